#include "ui/crunoframe.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreadingkeeper.h"
#include "catalogue/crunoxml.h"
#include "kit/cjxkeyboardlocks.h"
#include "kit/cjxprogressbar.h"
#include "kit/crunotext.h"
#include "kit/runoffthread.h"
#include "lookup/crunotakein.h"
#include "lookup/gui/crunodiscdlg.h"
#include "lookup/gui/crunoprogressdlg.h"
#include "settings/crunorecentfilelist.h"
#include "settings/crunoviewsettings.h"
#include "ui/crunoaboutdlg.h"
#include "ui/crunoartisttree.h"
#include "ui/crunoartisttreemodel.h"
#include "ui/crunobatchfilldlg.h"
#include "ui/crunocommands.h"
#include "ui/crunocovergrid.h"
#include "ui/crunocovers.h"
#include "ui/crunodiscfilterbar.h"
#include "ui/crunodisclist.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunoduplicatesdlg.h"
#include "ui/crunooptionsdlg.h"
#include "ui/crunoreportexport.h"
#include "ui/crunosearchpane.h"
#include "ui/crunostatisticsdlg.h"
#include "ui/crunotakeindlg.h"
#include "ui/crunotracklist.h"

static void InitFrameResources() { Q_INIT_RESOURCE(runo); }

namespace {

constexpr const char* kFileFilter = "CD 管理ツール(*.runo);;すべてのﾌｧｲﾙ (*.*)";
constexpr const char* kDefaultName = "新規.runo";
constexpr const char* kXmlFilter = "XML Files (*.xml);;All Files (*.*)";
constexpr const char* kCsvFilter = "CSV ファイル (*.csv);;すべてのﾌｧｲﾙ (*.*)";
constexpr const char* kHtmlFilter = "HTML ファイル (*.html *.htm);;すべてのﾌｧｲﾙ (*.*)";
constexpr const char* kPngFilter = "PNG ファイル (*.png);;すべてのﾌｧｲﾙ (*.*)";
constexpr const char* kImageFilter = "画像ファイル (*.jpg *.jpeg *.png *.gif *.bmp *.webp);;すべてのﾌｧｲﾙ (*.*)";
constexpr const char* kUntitled = "新規";
constexpr const char* kAskToSave = "%1 への変更を保存しますか?";

// One command: its menu text (accelerator after a tab), its status-bar prompt and, after a
// newline, its tooltip, and its keys.
struct CommandInfo {
  int id;
  const char* text;
  const char* prompt;
  QList<QKeySequence> keys;
};

// The platform's keys of a standard command. Used where their first key is the one the menu
// shows; the full-screen and pane keys differ from the standard ones and stay as they are.
QList<QKeySequence> Standard(QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); }

const std::vector<CommandInfo>& Commands() {
  static const std::vector<CommandInfo> commands = {
      {ID_FILE_NEW, "新規作成(&N)\tCtrl+N", "新規にファイルを作成\n新規作成", Standard(QKeySequence::New)},
      {ID_FILE_OPEN, "開く(&O)...\tCtrl+O", "既存のファイルを開く\n開く", Standard(QKeySequence::Open)},
      {ID_FILE_SAVE, "上書き保存(&S)\tCtrl+S", "開いているファイルを上書きして保存\n上書き保存",
       Standard(QKeySequence::Save)},
      {ID_FILE_SAVE_AS, "名前を付けて保存(&A)...", "開いているファイルを新しい名前で保存\n名前を付けて保存", {}},
      {ID_IMPORT_XML, "インポート(&I)", "XML ファイルを読み込んで追加\nインポート", {}},
      {ID_EXPORT_XML, "XML(&X)...", "選択項目を XML ファイルに書き出し\nエクスポート", {}},
      {ID_EXPORT_CSV_DISCS,
       "CSV - ディスクごと(&C)...",
       "カタログ全体を 1 行に 1 ディスクの CSV ファイルに書き出し\nCSV エクスポート",
       {}},
      {ID_EXPORT_CSV_TRACKS,
       "CSV - トラックごと(&T)...",
       "カタログ全体を 1 行に 1 トラックの CSV ファイルに書き出し\nCSV エクスポート",
       {}},
      {ID_EXPORT_HTML, "HTML(&H)...", "カタログ全体を 1 ページの HTML ファイルに書き出し\nHTML エクスポート", {}},
      {ID_FILE_TAKE_IN,
       "ディスクの連続取り込み(&T)...",
       "ドライブに入れたディスクを次々に読み込んでアーチストに追加\n連続取り込み",
       {}},
      {ID_FILE_MRU_FILE1, "最近使ったファイル", "このファイルを開く", {}},
      {ID_FILE_MRU_FILE1 + 1, "", "このファイルを開く", {}},
      {ID_FILE_MRU_FILE1 + 2, "", "このファイルを開く", {}},
      {ID_FILE_MRU_FILE4, "", "このファイルを開く", {}},
      {ID_APP_EXIT, "終了(&X)", "アプリケーションを終了\n終了", {}},
      {ID_EDIT_UNDO, "元に戻す(&U)\tCtrl+Z", "直前の操作を元に戻す\n元に戻す", {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
      {ID_EDIT_REDO,
       "やり直し(&R)\tCtrl+Y",
       "元に戻した操作をやり直す\nやり直し",
       {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
      {ID_EDIT_CUT, "切り取り(&T)\tCtrl+X", "選択項目を切り取り\n切り取り", Standard(QKeySequence::Cut)},
      {ID_EDIT_COPY, "コピー(&C)\tCtrl+C", "選択項目をコピー\nコピー", Standard(QKeySequence::Copy)},
      {ID_EDIT_PASTE, "貼り付け(&P)\tCtrl+V", "切り取りまたはコピーした項目を貼り付け\n貼り付け",
       Standard(QKeySequence::Paste)},
      {ID_ADD_ARTIST, "アーチスト(&A)", "新規アーチストの追加\n新規アーチスト", {}},
      {ID_ADD_DISC, "ディスク(&D)", "新規ディスクの追加\n新規ディスク", {}},
      {ID_EDIT_ITEM,
       "編集(&E)\tAlt+Enter",
       "選択項目の編集\nプロパティ",
       {QKeySequence(Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)}},
      {ID_DELETE_ITEM, "削除(&D)\tDelete", "選択項目の削除\n削除", Standard(QKeySequence::Delete)},
      {ID_SET_READING, "読みの設定(&Y)...", "選択したアーチストの名前の読みを設定\n読みの設定", {}},
      {ID_EDIT_FIND, "検索(&F)...\tCtrl+F", "カタログ全体から文字列を検索\n検索", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
      {ID_EDIT_FIND_NEXT, "次を検索(&N)\tF3", "次の検索結果を選択\n次を検索", {QKeySequence(Qt::Key_F3)}},
      {ID_EDIT_FIND_PREV,
       "前を検索(&V)\tShift+F3",
       "前の検索結果を選択\n前を検索",
       {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
      {ID_EDIT_BATCH_FILL,
       "未入力のディスクを一括取得(&G)...",
       "選択したディスク、または選択したアーチスト以下の未入力のディスクをまとめて取得\n一括取得",
       {}},
      {ID_VIEW_DUPLICATES, "重複ディスク(&D)...", "目次またはタイトルが重複するディスクの一覧\n重複ディスク", {}},
      {ID_VIEW_STATISTICS, "統計(&G)...", "カタログの統計を表示\n統計", {}},
      {ID_VIEW_LARGE_ICONS, "大きいアイコン(&I)", "ディスクをカバーの一覧で表示\n大きいアイコン", {}},
      {ID_VIEW_FILTER, "フィルタ(&L)", "ディスクの一覧を絞り込むフィルタ バーの表示/非表示\nフィルタ", {}},
      {ID_VIEW_ORDER_NAME, "名前の順(&N)", "アーチストとディスクを名前の順に表示\n名前の順", {}},
      {ID_VIEW_ORDER_READING, "読みの順(&R)", "アーチストとディスクを読みの五十音順に表示\n読みの順", {}},
      {ID_VIEW_TOOLBAR, "ツールバー(&T)", "ツールバーの表示/非表示\nツールバーの表示切り替え", {}},
      {ID_VIEW_STATUS_BAR, "ステータスバー(&S)", "ステータスバーの表示/非表示\nステータスバーの表示切り替え", {}},
      {ID_OPTIONS, "オプション(&O)", "オプションの変更\nオプション", {}},
      {ID_APP_ABOUT, "バージョン情報(&A)...", "プログラムの情報、バージョン番号を表示\nバージョン情報", {}},
      {ID_VIEW_FULLSCREEN,
       "フルスクリーン",
       "フルスクリーンモードの切り替え\nフルスクリーンモードの切り替え",
       {QKeySequence(Qt::Key_F11)}},
      {ID_NEXT_PANE,
       "次のペイン",
       "次のペインに切り替え\n次のペイン",
       {QKeySequence(Qt::Key_F6), QKeySequence(Qt::Key_Tab)}},
      {ID_PREV_PANE,
       "前のペイン",
       "前のペインに切り替え\n前のペイン",
       {QKeySequence(Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::Key_Backtab)}},
      {ID_CONTEXT_CUT, "切り取り(&T)", "選択項目を切り取り\n切り取り", {}},
      {ID_CONTEXT_COPY, "コピー(&C)", "選択項目をコピー\nコピー", {}},
      {ID_CONTEXT_PASTE, "貼り付け(&P)", "切り取りまたはコピーした項目を貼り付け\n貼り付け", {}},
      {ID_CONTEXT_ADD_ARTIST, "アーチスト(&A)", "新規アーチストの追加\n新規アーチスト", {}},
      {ID_CONTEXT_ADD_DISC, "ディスク(&D)", "新規ディスクの追加\n新規ディスク", {}},
      {ID_CONTEXT_EDIT, "編集(&E)", "選択項目の編集\nプロパティ", {}},
      {ID_CONTEXT_DELETE, "削除(&D)", "選択項目の削除\n削除", {}},
  };
  return commands;
}

// The menu pictures and the command-to-picture table, for the whole run.
const CJXImageList& MenuImages() {
  static const CJXImageList images = [] {
    CJXImageList list;
    list.Create(QStringLiteral(":/runo/images/menu.png"), 16, QColor(255, 0, 255));
    return list;
  }();
  return images;
}

const std::vector<CJXMenuImage>& MenuImageTable() {
  static const std::vector<CJXMenuImage> table = [] {
    const CJXImageList* images = &MenuImages();
    return std::vector<CJXMenuImage>{
        {-1, nullptr, images, 0, 0},        {ID_FILE_NEW, images, 1},         {ID_FILE_OPEN, images, 2},
        {ID_FILE_SAVE, images, 3},          {ID_EDIT_CUT, images, 4},         {ID_EDIT_COPY, images, 5},
        {ID_EDIT_PASTE, images, 6},         {ID_APP_ABOUT, images, 7},        {ID_ADD_ARTIST, images, 8},
        {ID_ADD_DISC, images, 9},           {ID_EDIT_ITEM, images, 10},       {ID_DELETE_ITEM, images, 11},
        {ID_CONTEXT_CUT, images, 4},        {ID_CONTEXT_COPY, images, 5},     {ID_CONTEXT_PASTE, images, 6},
        {ID_CONTEXT_ADD_ARTIST, images, 8}, {ID_CONTEXT_ADD_DISC, images, 9}, {ID_CONTEXT_EDIT, images, 10},
        {ID_CONTEXT_DELETE, images, 11},
    };
  }();
  return table;
}

}  // namespace

CRUNOFrame::CRUNOFrame(CRUNODoc* doc, CRUNORecentFileList* recentFiles, QWidget* parent)
    : CJXFrameWndEx(parent), m_pDoc(doc), m_pRecentFiles(recentFiles) {
  InitFrameResources();
  setObjectName(QStringLiteral("mainFrame"));
  setWindowTitle(QString::fromUtf8(CRUNODoc::kMainTitle));
  createActions();
  createToolBars();
  createStatusBar();
  createMenus();
  OnCreateClient();
  resize(800, 600);
  RestoreLayout();
  if (RUNOViewSettings::LoadReadingOrder()) SetReadingOrder(true);
  m_pDoc->SetCaptionSink([this](const std::string& caption) { setWindowTitle(RUNOText::FromUtf8(caption)); });
  m_pDoc->SetNoteSink([this](const std::string& note) { statusBar()->showMessage(RUNOText::FromUtf8(note)); });
  // Readings are derived on the keeper's thread and given to the records from this window's
  // event loop; the catalogue already open gets its missing ones too.
  m_pReadingKeeper = std::make_unique<CRUNOReadingKeeper>(*m_pDoc, [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  });
  m_pReadingKeeper->DeriveAllLater();
  m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (QWidget* view : {static_cast<QWidget*>(m_pArtistTree), static_cast<QWidget*>(m_pDiscList),
                          static_cast<QWidget*>(m_pTrackList)})
      if (now && (now == view || view->isAncestorOf(now))) SetActiveView(view);
  });
}

CRUNOFrame::~CRUNOFrame() {
  // The readings' worker ends first; what it posted goes with this window.
  m_pReadingKeeper.reset();
  // Focus moves while the panes go; this frame no longer follows it.
  disconnect(m_focusConnection);
  m_pDoc->SetCaptionSink(nullptr);
  m_pDoc->SetNoteSink(nullptr);
  m_transfer.Clear();
  // The panes leave the document before the widgets go.
  delete m_wndSplitterMain;
  m_wndSplitterMain = nullptr;
}

QAction* CRUNOFrame::GetAction(int id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void CRUNOFrame::createActions() {
  for (const CommandInfo& info : Commands()) {
    auto* action = new QAction(QString::fromUtf8(info.text), this);
    action->setData(info.id);
    const QString prompt = QString::fromUtf8(info.prompt);
    const qsizetype newline = prompt.indexOf(u'\n');
    action->setStatusTip(newline < 0 ? prompt : prompt.left(newline));
    if (newline >= 0) action->setToolTip(prompt.mid(newline + 1));
    action->setShortcuts(info.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    const int id = info.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // The keys work while the menu bar is hidden too (full-screen mode).
    addAction(action);
    m_actions[id] = action;
  }
  for (int id : std::initializer_list<int>{ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_FULLSCREEN, ID_VIEW_LARGE_ICONS,
                                           ID_VIEW_FILTER, ID_VIEW_ORDER_NAME, ID_VIEW_ORDER_READING})
    GetAction(id)->setCheckable(true);
  // One of the two orders is on.
  auto* orders = new QActionGroup(this);
  orders->addAction(GetAction(ID_VIEW_ORDER_NAME));
  orders->addAction(GetAction(ID_VIEW_ORDER_READING));
  m_toolbarImages.Create(QStringLiteral(":/runo/images/toolbar.png"), 16, QColor(192, 192, 192));
  const int toolbarOrder[] = {ID_FILE_NEW,    ID_FILE_OPEN, ID_FILE_SAVE, ID_ADD_ARTIST, ID_ADD_DISC, ID_EDIT_ITEM,
                              ID_DELETE_ITEM, ID_EDIT_CUT,  ID_EDIT_COPY, ID_EDIT_PASTE, ID_APP_ABOUT};
  // The toolbar picture strip holds one picture per button, in this order.
  for (int i = 0; i < static_cast<int>(std::size(toolbarOrder)); ++i)
    GetAction(toolbarOrder[i])->setIcon(m_toolbarImages.GetIcon(i));
  m_fullScreenImages.Create(QStringLiteral(":/runo/images/fullscreen.png"), 16, QColor(192, 192, 192));
  GetAction(ID_VIEW_FULLSCREEN)->setIcon(m_fullScreenImages.GetIcon(0));
  // The picture strip has no undo pictures: the desktop's, else the style's arrows.
  GetAction(ID_EDIT_UNDO)
      ->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"), style()->standardIcon(QStyle::SP_ArrowBack)));
  GetAction(ID_EDIT_REDO)
      ->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"), style()->standardIcon(QStyle::SP_ArrowForward)));
}

void CRUNOFrame::createMenus() {
  QMenuBar* bar = menuBar();
  m_pFileMenu = bar->addMenu(tr("ファイル(&F)"));
  for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS}) m_pFileMenu->addAction(GetAction(id));
  m_pFileMenu->addSeparator();
  m_pFileMenu->addAction(GetAction(ID_IMPORT_XML));
  QMenu* exports = m_pFileMenu->addMenu(tr("エクスポート(&E)"));
  exports->setObjectName(QStringLiteral("exportMenu"));
  exports->addAction(GetAction(ID_EXPORT_XML));
  exports->addSeparator();
  for (int id : {ID_EXPORT_CSV_DISCS, ID_EXPORT_CSV_TRACKS, ID_EXPORT_HTML}) exports->addAction(GetAction(id));
  m_pFileMenu->addAction(GetAction(ID_FILE_TAKE_IN));
  m_pFileMenu->addSeparator();
  for (int id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) m_pFileMenu->addAction(GetAction(id));
  m_pFileMenu->addSeparator();
  m_pFileMenu->addAction(GetAction(ID_APP_EXIT));

  QMenu* edit = bar->addMenu(tr("編集(&E)"));
  edit->addAction(GetAction(ID_EDIT_UNDO));
  edit->addAction(GetAction(ID_EDIT_REDO));
  edit->addSeparator();
  for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) edit->addAction(GetAction(id));
  edit->addSeparator();
  QMenu* add = edit->addMenu(tr("追加(&A)"));
  add->addAction(GetAction(ID_ADD_ARTIST));
  add->addAction(GetAction(ID_ADD_DISC));
  edit->addAction(GetAction(ID_EDIT_ITEM));
  edit->addAction(GetAction(ID_DELETE_ITEM));
  edit->addAction(GetAction(ID_SET_READING));
  edit->addSeparator();
  for (int id : {ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREV}) edit->addAction(GetAction(id));
  edit->addSeparator();
  edit->addAction(GetAction(ID_EDIT_BATCH_FILL));

  QMenu* view = bar->addMenu(tr("表示(&V)"));
  view->addAction(GetAction(ID_VIEW_TOOLBAR));
  view->addAction(GetAction(ID_VIEW_STATUS_BAR));
  view->addSeparator();
  view->addAction(GetAction(ID_VIEW_LARGE_ICONS));
  QMenu* order = view->addMenu(tr("並べ替え(&R)"));
  order->setObjectName(QStringLiteral("orderMenu"));
  order->addAction(GetAction(ID_VIEW_ORDER_NAME));
  order->addAction(GetAction(ID_VIEW_ORDER_READING));
  view->addAction(GetAction(ID_VIEW_FILTER));
  view->addSeparator();
  view->addAction(GetAction(ID_VIEW_DUPLICATES));
  view->addAction(GetAction(ID_VIEW_STATISTICS));
  view->addSeparator();
  view->addAction(GetAction(ID_OPTIONS));

  QMenu* help = bar->addMenu(tr("ヘルプ(&H)"));
  help->addAction(GetAction(ID_APP_ABOUT));

  CJXBitmapMenu::AddImages(MenuImageTable().data(), static_cast<int>(MenuImageTable().size()));
  for (QMenu* menu : {m_pFileMenu, exports, edit, add, view, help}) {
    m_menu.PrepareOwnerDraw(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] {
      // While a name is edited every key goes to the edit box, so a menu opens only by the
      // mouse; the edit ends there, keeping what was typed, before any command can run.
      if (m_pArtistTree) m_pArtistTree->EndLabelEdit();
      UpdateCommandUI();
    });
  }
  RefreshRecentFiles();
}

QMenu* CRUNOFrame::CreateContextMenu(ContextMenu popup, QWidget* parent) {
  auto* menu = new QMenu(parent);
  for (int id : {ID_CONTEXT_CUT, ID_CONTEXT_COPY, ID_CONTEXT_PASTE}) menu->addAction(GetAction(id));
  menu->addSeparator();
  QAction* addDisc = GetAction(ID_CONTEXT_ADD_DISC);
  if (popup == ContextMenu::Artist) {
    addDisc->setText(tr("ディスク(&D)"));
    QMenu* add = menu->addMenu(tr("追加(&A)"));
    add->addAction(GetAction(ID_CONTEXT_ADD_ARTIST));
    add->addAction(addDisc);
  } else {
    addDisc->setText(tr("追加(&A)"));
    menu->addAction(addDisc);
  }
  menu->addAction(GetAction(ID_CONTEXT_EDIT));
  menu->addAction(GetAction(ID_CONTEXT_DELETE));
  m_menu.PrepareOwnerDraw(menu);
  UpdateCommandUI();
  return menu;
}

void CRUNOFrame::createToolBars() {
  m_wndToolBar = new QToolBar(tr("標準"), this);
  m_wndToolBar->setObjectName(QStringLiteral("mainToolBar"));
  m_wndToolBar->setIconSize(QSize(16, 16));
  m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE}) m_wndToolBar->addAction(GetAction(id));
  m_wndToolBar->addSeparator();
  for (int id : {ID_ADD_ARTIST, ID_ADD_DISC, ID_EDIT_ITEM, ID_DELETE_ITEM}) m_wndToolBar->addAction(GetAction(id));
  m_wndToolBar->addSeparator();
  for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) m_wndToolBar->addAction(GetAction(id));
  m_wndToolBar->addSeparator();
  for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO}) m_wndToolBar->addAction(GetAction(id));
  m_wndToolBar->addSeparator();
  m_wndToolBar->addAction(GetAction(ID_APP_ABOUT));
  addToolBar(Qt::TopToolBarArea, m_wndToolBar);
  // The full-screen bar sits on the same row, right of the main toolbar.
  CreateFullScreenBar(GetAction(ID_VIEW_FULLSCREEN));
  addToolBar(Qt::TopToolBarArea, GetFullScreenBar());
  // The search box and its field choice, on the same row; the search pane fills them in.
  m_wndSearchBar = new QToolBar(tr("検索"), this);
  m_wndSearchBar->setObjectName(QStringLiteral("searchToolBar"));
  m_wndSearchBar->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, m_wndSearchBar);
}

void CRUNOFrame::createStatusBar() {
  QStatusBar* bar = statusBar();
  m_pMessagePane = new QLabel(tr("レディ"), bar);
  m_pMessagePane->setObjectName(QStringLiteral("messagePane"));
  bar->addWidget(m_pMessagePane, 1);
  // How many of the shown artist's discs the disc list shows.
  m_pDiscCountPane = new QLabel(bar);
  m_pDiscCountPane->setObjectName(QStringLiteral("discCountPane"));
  bar->addPermanentWidget(m_pDiscCountPane);
  // Lock indicators: dark while their lock is on, grey while it is off or where the state
  // cannot be read.
  int i = 0;
  for (const char* text : {"カナ", "CAP", "NUM", "SCRL"}) {
    auto* pane = new QLabel(QString::fromUtf8(text), bar);
    pane->setObjectName(QStringLiteral("indicator_") + QString::fromUtf8(text));
    pane->setEnabled(false);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(pane);
    m_pIndicators[i++] = pane;
  }
  // The locks change in any window, so they are looked at four times a second.
  m_lockReader = &CJXKeyboardLocks::Read;
  auto* poll = new QTimer(this);
  poll->setObjectName(QStringLiteral("lockIndicatorTimer"));
  connect(poll, &QTimer::timeout, this, &CRUNOFrame::UpdateLockIndicators);
  poll->start(250);
  UpdateLockIndicators();
}

void CRUNOFrame::SetLockReader(LockReader reader) {
  m_lockReader = std::move(reader);
  UpdateLockIndicators();
}

void CRUNOFrame::UpdateLockIndicators() {
  const std::optional<CJXKeyboardLocks> locks = m_lockReader ? m_lockReader() : std::nullopt;
  const bool on[] = {locks && locks->m_bKana, locks && locks->m_bCaps, locks && locks->m_bNum,
                     locks && locks->m_bScroll};
  for (std::size_t i = 0; i < std::size(m_pIndicators); ++i)
    if (m_pIndicators[i] && m_pIndicators[i]->isEnabled() != on[i]) m_pIndicators[i]->setEnabled(on[i]);
}

void CRUNOFrame::OnCreateClient() {
  m_wndSplitterMain = new QSplitter(Qt::Horizontal, this);
  m_wndSplitterMain->setObjectName(QStringLiteral("mainSplitter"));
  m_pArtistTree = new CRUNOArtistTree(m_wndSplitterMain);
  WireArtistTree();
  m_wndSplitterRight = new QSplitter(Qt::Vertical, m_wndSplitterMain);
  m_wndSplitterRight->setObjectName(QStringLiteral("rightSplitter"));
  // The filter bar sits over the disc list, hidden until the user asks for it.
  auto* discPane = new QWidget(m_wndSplitterRight);
  discPane->setObjectName(QStringLiteral("discPane"));
  m_pFilterBar = new CRUNODiscFilterBar(discPane);
  m_pDiscList = new CRUNODiscList(discPane);
  auto* discLayout = new QVBoxLayout(discPane);
  discLayout->setContentsMargins(0, 0, 0, 0);
  discLayout->setSpacing(0);
  discLayout->addWidget(m_pFilterBar);
  discLayout->addWidget(m_pDiscList, 1);
  m_pFilterBar->Attach(m_pDiscList);
  m_pFilterBar->setVisible(RUNOViewSettings::LoadFilterBar());
  connect(m_pDiscList, &CRUNODiscList::ShownCountChanged, this, &CRUNOFrame::UpdateDiscCount);
  WireDiscList();
  // The track list sits below the selected disc's cover, which shows only when there is one.
  auto* trackPane = new QWidget(m_wndSplitterRight);
  trackPane->setObjectName(QStringLiteral("trackPane"));
  m_pTrackList = new CRUNOTrackList(trackPane);
  auto* cover = new QLabel(trackPane);
  cover->setObjectName(QStringLiteral("trackCover"));
  cover->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  cover->setFixedHeight(CRUNOTrackList::kCoverHeight + 8);
  cover->setContentsMargins(4, 4, 4, 4);
  cover->hide();
  m_pTrackList->SetCoverLabel(cover);
  auto* trackLayout = new QVBoxLayout(trackPane);
  trackLayout->setContentsMargins(0, 0, 0, 0);
  trackLayout->setSpacing(0);
  trackLayout->addWidget(cover);
  trackLayout->addWidget(m_pTrackList, 1);
  m_wndSplitterMain->addWidget(m_pArtistTree);
  m_wndSplitterMain->addWidget(m_wndSplitterRight);
  m_wndSplitterRight->addWidget(discPane);
  m_wndSplitterRight->addWidget(trackPane);
  m_pDiscList->SetLargeIcons(CRUNOSettings::LoadLargeIcons());
  // The tree column is 200 pixels wide and the disc list 200 pixels high; the track list
  // and the right column take whatever else there is.
  m_wndSplitterMain->setStretchFactor(0, 0);
  m_wndSplitterMain->setStretchFactor(1, 1);
  m_wndSplitterRight->setStretchFactor(0, 0);
  m_wndSplitterRight->setStretchFactor(1, 1);
  m_wndSplitterMain->setSizes({200, 600});
  m_wndSplitterRight->setSizes({200, 400});
  setCentralWidget(m_wndSplitterMain);
  // The search results sit in a dock below the three panes, so they hide none of them.
  m_pSearchDock = new QDockWidget(tr("検索結果"), this);
  m_pSearchDock->setObjectName(QStringLiteral("searchDock"));
  m_pSearchPane = new CRUNOSearchPane(m_pSearchDock);
  m_pSearchPane->SetPanes(m_pArtistTree, m_pDiscList, m_pTrackList);
  connect(m_pSearchPane, &CRUNOSearchPane::CommandStateChanged, this, &CRUNOFrame::RequestCommandUpdate);
  // The filter of found discs follows the search's results.
  connect(m_pSearchPane, &CRUNOSearchPane::resultsReady, this, [this] {
    std::unordered_set<const CRUNODisc*> found;
    for (int row = 0; row < m_pSearchPane->GetResultCount(); ++row)
      if (const RUNOSearchResult* result = m_pSearchPane->GetResult(row); result->pDisc) found.insert(result->pDisc);
    m_pDiscList->GetDiscSortModel()->SetFoundDiscs(std::move(found));
  });
  m_pSearchDock->setWidget(m_pSearchPane);
  addDockWidget(Qt::BottomDockWidgetArea, m_pSearchDock);
  m_pSearchDock->hide();
  m_wndSearchBar->addWidget(m_pSearchPane->GetSearchBox());
  m_wndSearchBar->addWidget(m_pSearchPane->GetFieldBox());
  // The lists are told first: a rebuild empties them before the tree rebuilds and shows the
  // selected artist's discs, so the disc list always matches the tree's selection.
  m_pDiscList->AttachDocument(m_pDoc);
  m_pTrackList->AttachDocument(m_pDoc);
  m_pArtistTree->AttachDocument(m_pDoc);
  m_pSearchPane->AttachDocument(m_pDoc);
  for (QWidget* pane :
       {static_cast<QWidget*>(m_pArtistTree), static_cast<QWidget*>(m_pDiscList), static_cast<QWidget*>(m_pTrackList)})
    pane->installEventFilter(this);
  // Shift+F10 on the grid of covers opens the disc list's menu too.
  m_pDiscList->GetCoverGrid()->installEventFilter(this);
}

bool CRUNOFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* pane = qobject_cast<QWidget*>(watched);
    if (pane && key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(0, 0), pane->mapToGlobal(QPoint(0, 0)));
      QCoreApplication::sendEvent(pane, &menu);
      return true;
    }
  }
  return CJXFrameWndEx::eventFilter(watched, event);
}

void CRUNOFrame::RestoreLayout() {
  const CRUNOSettings::WindowLayout layout = CRUNOSettings::LoadWindowLayout();
  // A value that is missing or does not read leaves that part as built above.
  if (!layout.geometry.isEmpty()) restoreGeometry(layout.geometry);
  if (!layout.state.isEmpty()) restoreState(layout.state);
  if (!layout.mainSplitter.isEmpty()) m_wndSplitterMain->restoreState(layout.mainSplitter);
  if (!layout.rightSplitter.isEmpty()) m_wndSplitterRight->restoreState(layout.rightSplitter);
  if (!layout.trackColumns.isEmpty())
    m_pTrackList->SetDraggedWidths(CRUNOSettings::ParseColumnWidths(layout.trackColumns));
}

void CRUNOFrame::SaveLayout() const {
  CRUNOSettings::WindowLayout layout = CRUNOSettings::LoadWindowLayout();
  // In full-screen mode the window's own geometry is not the one to come back to: the one
  // stored before stays.
  if (!IsFullScreen()) layout.geometry = saveGeometry();
  layout.state = saveState();
  layout.mainSplitter = m_wndSplitterMain->saveState();
  layout.rightSplitter = m_wndSplitterRight->saveState();
  layout.trackColumns = CRUNOSettings::ColumnWidthsText(m_pTrackList->GetDraggedWidths());
  // The layout is a convenience: a store that refuses it costs the next start its sizes only.
  CRUNOSettings::SaveWindowLayout(layout);
}

void CRUNOFrame::OnViewFilter() {
  const bool shown = !m_pFilterBar->isVisibleTo(this);
  m_pFilterBar->setVisible(shown);
  // A hidden bar filters nothing: the list shows every disc again, and the boxes come back
  // with the bar.
  m_pDiscList->GetDiscSortModel()->SetFilter(shown ? m_pFilterBar->GetFilter() : RUNODiscFilter());
  // A store that refuses it costs the next start the choice only.
  (void)RUNOViewSettings::SaveFilterBar(shown);
  UpdateCommandUI();
}

void CRUNOFrame::SetReadingOrder(bool on) {
  m_bReadingOrder = on;
  m_pArtistTree->GetModel()->SetReadingOrder(on);
  // The selected artist stays in sight wherever its row went.
  if (m_pArtistTree->GetCurrentItem().isValid()) m_pArtistTree->scrollTo(m_pArtistTree->GetCurrentItem());
  m_pDiscList->GetDiscSortModel()->SetReadingOrder(on);
  m_pSearchPane->SetReadingOrder(on);
  (void)RUNOViewSettings::SaveReadingOrder(on);
  UpdateCommandUI();
}

void CRUNOFrame::UpdateDiscCount() {
  const CRUNODiscSortModel* rows = m_pDiscList->GetDiscSortModel();
  m_pDiscCountPane->setText(m_pDiscList->GetArtist()
                                ? tr("%1 / %2 枚を表示").arg(rows->GetShownCount()).arg(rows->GetTotalCount())
                                : QString());
}

void CRUNOFrame::InitialUpdateFrame() {
  // The lists first, so the tree's rebuild, which fills them, comes last.
  m_pDiscList->OnInitialUpdate();
  m_pTrackList->OnInitialUpdate();
  m_pArtistTree->OnInitialUpdate();
  SetActiveView(m_pArtistTree);
  m_pArtistTree->setFocus();
  UpdateCommandUI();
}

void CRUNOFrame::SetActiveView(QWidget* view) {
  if (m_pActiveView == view) return;
  m_pActiveView = view;
  UpdateCommandUI();
}

IRUNOCommandTarget* CRUNOFrame::ActiveTarget() const { return dynamic_cast<IRUNOCommandTarget*>(m_pActiveView.data()); }

void CRUNOFrame::ActivatePane(PaneDirection direction) {
  QWidget* active = m_pActiveView;
  QWidget* target = nullptr;
  switch (direction) {
    case PaneDirection::Next:
      if (active == m_pArtistTree)
        target = m_pDiscList;
      else if (active == m_pDiscList)
        target = m_pTrackList;
      else
        target = m_pArtistTree;
      break;
    case PaneDirection::Previous:
      if (active == m_pArtistTree)
        target = m_pTrackList;
      else if (active == m_pDiscList)
        target = m_pArtistTree;
      else
        target = m_pDiscList;
      break;
  }
  target->setFocus(Qt::OtherFocusReason);
  SetActiveView(target);
}

QDialog::DialogCode CRUNOFrame::RunDiscDialog(CRUNODisc* disc) {
  // One dialog serves every disc, so the CDDB control is set up only once.
  if (!m_discDlg) {
    m_discDlg = std::make_unique<CRUNODiscDlg>(this);
    // The cover's file is chosen in the window's own file dialog: Japanese throughout, in
    // the catalogue's folder.
    m_discDlg->SetCoverFileHook([this] { return AskFileName(ID_SET_COVER_FILE, {}); });
  }
  m_discDlg->SetSettings(&m_settings);
  m_discDlg->SetDisc(disc);
  // Its cover and the release id it may be fetched by; the ids it is kept by, as they were.
  const std::string oldMediaId = disc ? disc->GetMediaId() : std::string();
  const std::string oldToc = disc ? disc->GetToc() : std::string();
  const CRUNOSidecar::Entry* known = m_pDoc->GetSidecar().Find(oldMediaId, oldToc);
  m_discDlg->SetCover(disc ? QString::fromStdString(m_pDoc->GetCovers().Find(oldMediaId, oldToc)) : QString(),
                      known ? known->releaseId : std::string());
  m_discDlg->SetFacts(known ? *known : CRUNOSidecar::Entry());
  // A disc of the catalogue: its fields as they were, for undo.
  CRUNOArtist* owner = disc ? disc->GetParent() : nullptr;
  std::unique_ptr<CRUNODisc> before;
  if (owner && owner->FindDisc(disc)) {
    before = std::make_unique<CRUNODisc>(nullptr);
    before->CopyFrom(*disc);
  }
  if (m_discDlg->exec() != QDialog::Accepted) {
    // What was given back of the disc (its id's submission page opened) stays known.
    CRUNOSidecar::Entry submitted;
    if (before && m_discDlg->GetSubmittedFacts(submitted)) {
      m_pDoc->BeginEdit("ディスクの編集");
      m_pDoc->SetDiscFacts(oldMediaId, oldToc, submitted);
      m_pDoc->EndEdit();
    }
    return QDialog::Rejected;
  }
  // The disc's fields, its facts and its cover are one edit. Each part is recorded (and marks
  // the catalogue modified) only when it changed, so OK without a change changes nothing.
  m_pDoc->BeginEdit("ディスクの編集");
  // OK has written the disc (or a new one is about to be added, and recorded then).
  if (before && !before->HasSameContents(*disc)) m_pDoc->ChangedDisc(disc, std::move(before));
  // What the look-up knew beyond the catalogue's fields, and the barcode typed, are kept
  // beside it, saved with it; a disc with neither a media id nor a table of contents has
  // nothing to keep them by (every such disc would share them).
  CRUNOSidecar::Entry facts;
  bool factsChanged =
      disc && (!disc->GetMediaId().empty() || !disc->GetToc().empty()) && m_discDlg->GetChangedFacts(facts);
  // A disc taken in by its barcode alone, read from the drive now, takes its facts to its new
  // ids; the barcode of its case stays unless the look-up brought one.
  if (disc && known && RUNOTakeInIsBarcodeMediaId(oldMediaId) && oldMediaId != disc->GetMediaId()) {
    if (!factsChanged)
      facts = *known;
    else if (facts.barcode.empty())
      facts.barcode = known->barcode;
    factsChanged = true;
  }
  if (factsChanged) m_pDoc->SetDiscFacts(disc->GetMediaId(), disc->GetToc(), facts);
  if (disc) RUNOCovers::ApplyDialog(*this, *disc, oldMediaId, oldToc, *m_discDlg);
  m_pDoc->EndEdit();
  return QDialog::Accepted;
}

bool CRUNOFrame::ShowRecord(const CRUNOArtist* artist, const CRUNODisc* disc, const CRUNOTrack* track) {
  return CRUNOSearchPane::ShowRecord(m_pArtistTree, m_pDiscList, m_pTrackList, artist, disc, track);
}

bool CRUNOFrame::CanAddDisc() const { return m_pArtistTree && m_pArtistTree->CanHoldDiscs(); }

void CRUNOFrame::OnCommand(int id) {
  IRUNOCommandTarget* target = ActiveTarget();
  bool enabled = false;
  // A command runs only while it is offered, whichever way it was chosen.
  if (target && target->OnUpdateCommand(id, enabled)) {
    if (!enabled) return;
    if (!target->OnCommand(id)) OnFrameCommand(id);
  } else if (OnUpdateFrameCommand(id, enabled) && enabled) {
    OnFrameCommand(id);
  }
  RequestCommandUpdate();
}

bool CRUNOFrame::OnUpdateFrameCommand(int id, bool& enabled) const {
  switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_APP_EXIT:
    case ID_APP_ABOUT:
    case ID_OPTIONS:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_FULLSCREEN:
    case ID_EDIT_FIND:
    case ID_VIEW_DUPLICATES:
    case ID_EDIT_BATCH_FILL:
    case ID_VIEW_STATISTICS:
    case ID_EXPORT_CSV_DISCS:
    case ID_EXPORT_CSV_TRACKS:
    case ID_EXPORT_HTML:
    case ID_VIEW_LARGE_ICONS:
    case ID_VIEW_FILTER:
    case ID_VIEW_ORDER_NAME:
    case ID_VIEW_ORDER_READING:
      enabled = true;
      return true;
    case ID_EDIT_FIND_NEXT:
    case ID_EDIT_FIND_PREV:
      enabled = m_pSearchPane && m_pSearchPane->CanStep();
      return true;
    case ID_EDIT_UNDO:
      enabled = m_pDoc->GetUndoStack().CanUndo();
      return true;
    case ID_EDIT_REDO:
      enabled = m_pDoc->GetUndoStack().CanRedo();
      return true;
    case ID_ADD_DISC:
      enabled = CanAddDisc();
      return true;
    case ID_FILE_TAKE_IN:
      // The discs go to an artist: the catalogue must have one.
      enabled = m_pDoc->GetRoot() && m_pDoc->GetRoot()->GetSubArtistCount() > 0;
      return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      // The panes go round from whichever of them has the focus.
      enabled = ActiveTarget() != nullptr;
      return true;
    default:
      if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4) {
        enabled = m_pRecentFiles && id - ID_FILE_MRU_FILE1 < m_pRecentFiles->GetCount();
        return true;
      }
      return false;
  }
}

bool CRUNOFrame::OnFrameCommand(int id) {
  switch (id) {
    case ID_FILE_NEW:
      if (SaveModified()) m_pDoc->OnFileNew();
      return true;
    case ID_FILE_OPEN: {
      const QString path = AskFileName(ID_FILE_OPEN, QString());
      if (!path.isEmpty() && SaveModified()) OpenDocumentFile(path);
      return true;
    }
    case ID_FILE_SAVE:
      DoSave(false);
      return true;
    case ID_FILE_SAVE_AS:
      DoSave(true);
      return true;
    case ID_APP_EXIT:
      close();
      return true;
    case ID_APP_ABOUT:
      OnAppAbout();
      return true;
    case ID_OPTIONS:
      OnOptions();
      return true;
    case ID_VIEW_TOOLBAR:
      m_wndToolBar->setVisible(!m_wndToolBar->isVisibleTo(this));
      return true;
    case ID_VIEW_STATUS_BAR:
      statusBar()->setVisible(!statusBar()->isVisibleTo(this));
      return true;
    case ID_VIEW_FULLSCREEN:
      OnFullScreen();
      return true;
    case ID_ADD_DISC:
      OnAddDisc();
      return true;
    case ID_EDIT_FIND:
      m_pSearchPane->OnFind();
      return true;
    case ID_EDIT_FIND_NEXT:
      m_pSearchPane->Step(+1);
      return true;
    case ID_EDIT_FIND_PREV:
      m_pSearchPane->Step(-1);
      return true;
    case ID_VIEW_DUPLICATES:
      OnViewDuplicates();
      return true;
    case ID_EDIT_BATCH_FILL:
      OnBatchFill();
      return true;
    case ID_VIEW_STATISTICS:
      OnViewStatistics();
      return true;
    case ID_FILE_TAKE_IN:
      OnTakeIn();
      return true;
    case ID_EXPORT_CSV_DISCS:
    case ID_EXPORT_CSV_TRACKS:
    case ID_EXPORT_HTML:
      RUNOReportExport::Run(*this, id);
      return true;
    case ID_VIEW_LARGE_ICONS:
      m_pDiscList->SetLargeIcons(!m_pDiscList->IsLargeIcons());
      // A store that refuses it costs the next start the choice only.
      (void)CRUNOSettings::SaveLargeIcons(m_pDiscList->IsLargeIcons());
      return true;
    case ID_VIEW_FILTER:
      OnViewFilter();
      return true;
    case ID_VIEW_ORDER_NAME:
    case ID_VIEW_ORDER_READING:
      SetReadingOrder(id == ID_VIEW_ORDER_READING);
      return true;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO:
      OnUndo(id == ID_EDIT_UNDO);
      return true;
    case ID_NEXT_PANE:
      ActivatePane(PaneDirection::Next);
      return true;
    case ID_PREV_PANE:
      ActivatePane(PaneDirection::Previous);
      return true;
    default:
      if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4 && m_pRecentFiles) {
        // The chosen path is taken first: saving the changes reorders the list.
        const QString path = m_pRecentFiles->GetPath(id - ID_FILE_MRU_FILE1);
        if (!SaveModified()) return true;
        // An entry whose file can't be opened leaves the list.
        if (!OpenDocumentFile(path)) {
          for (int i = 0; i < m_pRecentFiles->GetCount(); ++i)
            if (m_pRecentFiles->GetPath(i) == path) {
              m_pRecentFiles->Remove(i);
              break;
            }
        }
        UpdateCommandUI();
        return true;
      }
      return false;
  }
}

void CRUNOFrame::UpdateCommandUI() {
  m_bUpdatePending = false;
  // After every command and selection change: results of a changed catalogue are found again.
  if (m_pSearchPane) m_pSearchPane->CheckCatalogue();
  if (m_pStatisticsDlg) m_pStatisticsDlg->CheckCatalogue();
  RefreshRecentFiles();
  IRUNOCommandTarget* target = ActiveTarget();
  for (const auto& [id, action] : m_actions) {
    bool enabled = false;
    if (!(target && target->OnUpdateCommand(id, enabled)) && !OnUpdateFrameCommand(id, enabled)) enabled = false;
    action->setEnabled(enabled);
  }
  // The undo and redo entries name the edit they take.
  const std::string undoName = m_pDoc->GetUndoStack().GetUndoName();
  const std::string redoName = m_pDoc->GetUndoStack().GetRedoName();
  GetAction(ID_EDIT_UNDO)
      ->setText(undoName.empty() ? tr("元に戻す(&U)\tCtrl+Z")
                                 : tr("元に戻す: %1(&U)\tCtrl+Z").arg(QString::fromUtf8(undoName)));
  GetAction(ID_EDIT_REDO)
      ->setText(redoName.empty() ? tr("やり直し(&R)\tCtrl+Y")
                                 : tr("やり直し: %1(&R)\tCtrl+Y").arg(QString::fromUtf8(redoName)));
  GetAction(ID_VIEW_TOOLBAR)->setChecked(m_wndToolBar->isVisibleTo(this));
  GetAction(ID_VIEW_STATUS_BAR)->setChecked(statusBar()->isVisibleTo(this));
  GetAction(ID_VIEW_FULLSCREEN)->setChecked(IsFullScreen());
  GetAction(ID_VIEW_LARGE_ICONS)->setChecked(m_pDiscList && m_pDiscList->IsLargeIcons());
  GetAction(ID_VIEW_FILTER)->setChecked(m_pFilterBar && m_pFilterBar->isVisibleTo(this));
  GetAction(ID_VIEW_ORDER_NAME)->setChecked(!m_bReadingOrder);
  GetAction(ID_VIEW_ORDER_READING)->setChecked(m_bReadingOrder);
}

void CRUNOFrame::RequestCommandUpdate() {
  if (m_bUpdatePending) return;
  m_bUpdatePending = true;
  QTimer::singleShot(0, this, [this] {
    if (m_bUpdatePending) UpdateCommandUI();
  });
}

void CRUNOFrame::RefreshRecentFiles() {
  const int count = m_pRecentFiles ? m_pRecentFiles->GetCount() : 0;
  for (int i = 0; i <= ID_FILE_MRU_FILE4 - ID_FILE_MRU_FILE1; ++i) {
    QAction* action = GetAction(ID_FILE_MRU_FILE1 + i);
    if (count == 0 && i == 0) {
      action->setText(tr("最近使ったファイル"));
      action->setVisible(true);
    } else if (i < count) {
      QString name = m_pRecentFiles->GetDisplayName(i);
      name.replace(u'&', QStringLiteral("&&"));
      action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
}

namespace {

// The dialog shows each filter's own text, while it matches with the pattern added after
// it: Qt's "*.*" would only match names that contain a dot, where "all files" is meant.
QString DialogFilters(const char* filters) {
  QStringList out;
  for (const QString& label : QString::fromUtf8(filters).split(QStringLiteral(";;"))) {
    QString pattern = label.section(u'(', -1);
    pattern.chop(1);
    if (pattern == QStringLiteral("*.*")) pattern = QStringLiteral("*");
    out << label + QStringLiteral(" (") + pattern + u')';
  }
  return out.join(QStringLiteral(";;"));
}

// What a command's file dialog offers: its filters and, for a file to be written, the
// extension a name typed without one gets.
struct FileDialogKind {
  int command;
  const char* filters;
  const char* suffix;  // none: a file to be read
};

const FileDialogKind& FileDialogKindOf(int command) {
  static const FileDialogKind kinds[] = {
      {ID_FILE_OPEN, kFileFilter, nullptr},       {ID_FILE_SAVE_AS, kFileFilter, "runo"},
      {ID_IMPORT_XML, kXmlFilter, nullptr},       {ID_EXPORT_XML, kXmlFilter, "xml"},
      {ID_EXPORT_CSV_DISCS, kCsvFilter, "csv"},   {ID_EXPORT_CSV_TRACKS, kCsvFilter, "csv"},
      {ID_EXPORT_HTML, kHtmlFilter, "html"},      {ID_VIEW_STATISTICS, kPngFilter, "png"},
      {ID_SET_COVER_FILE, kImageFilter, nullptr},
  };
  for (const FileDialogKind& kind : kinds)
    if (kind.command == command) return kind;
  return kinds[0];
}

}  // namespace

QString CRUNOFrame::AskFileName(int command, const QString& proposed) {
  if (m_fileDialogHook) return m_fileDialogHook(command, proposed);
  const FileDialogKind& kind = FileDialogKindOf(command);
  const bool save = kind.suffix != nullptr;
  QFileDialog dialog(this, save ? tr("名前を付けて保存") : tr("開く"), StartFolder(), DialogFilters(kind.filters));
  dialog.setObjectName(QStringLiteral("fileDialog"));
  // Qt's own dialog, the same on every desktop, in Japanese throughout: its remaining
  // texts come from Qt's Japanese translation loaded at start-up.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // (Only the file name's label takes a mnemonic; the other two show their text as it is.)
  dialog.setLabelText(QFileDialog::LookIn, tr("ファイルの場所:"));
  dialog.setLabelText(QFileDialog::FileName, tr("ファイル名(&N):"));
  dialog.setLabelText(QFileDialog::FileType, tr("ファイルの種類:"));
  dialog.setLabelText(QFileDialog::Accept, save ? tr("保存(&S)") : tr("開く(&O)"));
  dialog.setLabelText(QFileDialog::Reject, tr("キャンセル"));
  FitFileDialogColumns(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without extension gets the default one; an existing file is replaced only
  // after the dialog's confirmation.
  if (save) dialog.setDefaultSuffix(QString::fromLatin1(kind.suffix));
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  // A CSV file may be opened in a spreadsheet, which runs a cell beginning with "=" and the
  // like as a formula: the export guards such cells unless the user wants the texts untouched.
  QCheckBox* guard = nullptr;
  if (command == ID_EXPORT_CSV_DISCS || command == ID_EXPORT_CSV_TRACKS) {
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      guard = new QCheckBox(tr("数式として実行されないよう、= + - @ で始まるセルの先頭に ' を付ける(&G)"), &dialog);
      guard->setObjectName(QStringLiteral("csvFormulaGuard"));
      guard->setChecked(m_bCsvFormulaGuard);
      grid->addWidget(guard, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (guard) m_bCsvFormulaGuard = guard->isChecked();
  const QString chosen = dialog.selectedFiles().first();
  m_strLastFolder = QFileInfo(chosen).absolutePath();
  return chosen;
}

QString CRUNOFrame::StartFolder() const {
  // The current catalogue's folder, else the folder last chosen in a file dialog, else home.
  const QString current = RUNOText::PathFromNative(m_pDoc->GetPathName());
  if (!current.isEmpty()) {
    const QString folder = QFileInfo(current).absolutePath();
    if (QFileInfo(folder).isDir()) return folder;
  }
  if (!m_strLastFolder.isEmpty() && QFileInfo(m_strLastFolder).isDir()) return m_strLastFolder;
  return QDir::homePath();
}

void CRUNOFrame::FitFileDialogColumns(QFileDialog& dialog) {
  // The detail view: the name takes the room left, size, type and date are as wide as
  // their texts.
  // The places on the left are as wide as their longest name.
  if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
    places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8);
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!details) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
}

bool CRUNOFrame::OpenDocumentFile(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = m_pDoc->OnOpenDocument(RUNOText::PathToNative(full));
  QApplication::restoreOverrideCursor();
  if (ok && m_pRecentFiles) m_pRecentFiles->Add(full);
  UpdateCommandUI();
  return ok;
}

bool CRUNOFrame::DoSave(bool saveAs) {
  QString path = RUNOText::PathFromNative(m_pDoc->GetPathName());
  const QFileInfo current(path);
  // Save behaves as Save As for an untitled catalogue, a vanished file or a read-only one.
  if (saveAs || path.isEmpty() || !current.exists() || !current.isWritable()) {
    const QString proposed = path.isEmpty() ? QDir(StartFolder()).filePath(QString::fromUtf8(kDefaultName)) : path;
    path = AskFileName(ID_FILE_SAVE_AS, proposed);
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'.')) path += QStringLiteral(".runo");
    path = QFileInfo(path).absoluteFilePath();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = m_pDoc->OnSaveDocument(RUNOText::PathToNative(path));
  QApplication::restoreOverrideCursor();
  if (ok && m_pRecentFiles) m_pRecentFiles->Add(path);
  UpdateCommandUI();
  return ok;
}

bool CRUNOFrame::SaveModified() {
  // A name still being typed is a change like any other.
  if (m_pArtistTree) m_pArtistTree->EndLabelEdit();
  if (!m_pDoc->IsModified()) return true;
  const QString path = RUNOText::PathFromNative(m_pDoc->GetPathName());
  const QString name = path.isEmpty() ? QString::fromUtf8(kUntitled) : QFileInfo(path).fileName();
  RUNOMessage message;
  message.caption = CRUNODoc::kAppName;
  message.text = QString::fromUtf8(kAskToSave).arg(name).toStdString();
  message.icon = RUNOMessage::iconQuestion;
  message.buttons = RUNOMessage::buttonsYesNoCancel;
  IRUNOReporter* reporter = m_pDoc->GetReporter();
  // With nowhere to ask, nothing is dropped.
  const int answer = reporter ? reporter->ShowMessage(message) : answerCancel;
  if (answer == answerNo) return true;
  if (answer == answerYes) return DoSave(false);
  return false;
}

void CRUNOFrame::closeEvent(QCloseEvent* event) {
  if (!SaveModified()) {
    event->ignore();
    return;
  }
  SaveLayout();
  CJXFrameWndEx::closeEvent(event);
}

void CRUNOFrame::ReportXmlError() {
  IRUNOReporter* reporter = m_pDoc->GetReporter();
  if (!reporter) return;
  RUNOMessage message;
  message.caption = "error";
  message.text = "error";
  message.icon = RUNOMessage::iconStop;
  message.buttons = RUNOMessage::buttonsOK;
  reporter->ShowMessage(message);
}

bool CRUNOFrame::ImportXml(CRUNOArtist& target, const QString& path) {
  CRUNOArtist read(nullptr);
  if (!ReadXml(read, path)) return false;
  // The records join the catalogue through the document, as one step to undo.
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  while (auto pos = read.GetFirstSubArtistPosition()) artists.push_back(read.RemoveSubArtistAt(pos));
  m_pDoc->BeginEdit("インポート");
  m_pDoc->AppendRecords(&target, std::move(artists), read.RemoveAllDiscs());
  m_pDoc->EndEdit();
  return true;
}

bool CRUNOFrame::ReadXml(CRUNOArtist& target, const QString& path) {
  // The file is read on a worker thread into a holder of its own, while the progress dialog
  // shows how much of it has been read; only a complete, well-formed read reaches `target`,
  // on this thread, so a cancel or a fault leaves it as it was.
  CRUNOArtist holder(nullptr);
  std::atomic<int> percent{0};
  std::atomic<bool> stop{false};
  bool failed = false;
  bool cancelled = false;
  const std::string native = RUNOText::PathToNative(path);
  const RUNOXml::ImportProgress progress = [&](std::uint64_t done, std::uint64_t total) {
    percent.store(total ? static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total)) : 100);
    return !stop.load();
  };

  CRUNOProgressDlg dialog(this);
  dialog.SetMessageText(tr("XML ファイルを読み込んでいます。\nしばらくお待ちください。"));
  dialog.SetCancelButton(true);
  int shown = -1;
  auto showPercent = [&] {
    const int now = percent.load();
    if (now == shown) return;
    shown = now;
    dialog.SetStatusText(tr("%1% 読み込み済み").arg(now));
  };
  showPercent();
  connect(dialog.GetBar(), &CJXProgressBar::Stepped, &dialog, showPercent);
  dialog.SetTarget(
      this,
      [&] {
        try {
          RunOffThread([&] { RUNOXml::Import(holder, native, progress); });
        } catch (const CRUNOCancelled&) {
          cancelled = true;
        } catch (const std::exception&) {
          failed = true;
        }
        showPercent();
        dialog.Finish(0);
      },
      [&] { stop.store(true); });
  dialog.RunModal();
  if (cancelled || dialog.IsCancelled()) return false;
  if (failed) {
    ReportXmlError();
    return false;
  }
  RUNOXml::MoveRecords(holder, target);
  return true;
}

void CRUNOFrame::WireArtistTree() {
  CRUNOArtistTree* tree = m_pArtistTree;
  tree->SetTransfer(&m_transfer);
  tree->SetDiscDialog([this](CRUNODisc* disc) { return RunDiscDialog(disc) == QDialog::Accepted; });
  connect(tree, &CRUNOArtistTree::CommandStateChanged, this, &CRUNOFrame::RequestCommandUpdate);
  connect(tree, &CRUNOArtistTree::DiscAdded, this, [this](CRUNODisc* disc) {
    if (const int row = m_pDiscList->FindDiscRow(disc); row >= 0) m_pDiscList->SelectDiscRow(row);
  });
  connect(tree, &CRUNOArtistTree::ContextMenuRequested, this, [this, tree](const QPoint& pos) {
    const std::unique_ptr<QMenu> menu(CreateContextMenu(ContextMenu::Artist, tree));
    menu->exec(pos);
  });
  connect(tree, &CRUNOArtistTree::ExportXmlRequested, this, [this](CRUNOArtist* artist) {
    const QString path = AskFileName(ID_EXPORT_XML, QString());
    if (path.isEmpty()) return;
    try {
      RUNOXml::ExportArtist(*artist, RUNOText::PathToNative(path));
    } catch (const std::exception&) {
      ReportXmlError();
    }
  });
  connect(tree, &CRUNOArtistTree::ImportXmlRequested, this, [this](CRUNOArtist* artist) {
    const QString path = AskFileName(ID_IMPORT_XML, QString());
    // A failed or cancelled import adds nothing, so there is nothing to undo.
    if (path.isEmpty() || !ImportXml(*artist, path)) return;
    // The tree is built afresh after an import, only the root open.
    m_pDoc->UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
  });
}

void CRUNOFrame::WireDiscList() {
  CRUNODiscList* list = m_pDiscList;
  list->SetTransfer(&m_transfer);
  list->SetDiscDialog([this](CRUNODisc* disc) { return RunDiscDialog(disc) == QDialog::Accepted; });
  list->SetCanAddDisc([this] { return CanAddDisc(); });
  connect(list, &CRUNODiscList::CommandStateChanged, this, &CRUNOFrame::RequestCommandUpdate);
  connect(list, &CRUNODiscList::AddDiscRequested, this, [this] { m_pArtistTree->AddNewDisc(); });
  connect(list, &CRUNODiscList::CoverFileDropped, this,
          [this](CRUNODisc* disc, const QString& file) { RUNOCovers::SetFromFile(*this, *disc, file); });
  connect(list, &CRUNODiscList::ContextMenuRequested, this, [this, list](const QPoint& pos) {
    const std::unique_ptr<QMenu> menu(CreateContextMenu(ContextMenu::Disc, list));
    menu->exec(pos);
  });
  connect(list, &CRUNODiscList::ExportXmlRequested, this, [this, list] {
    const CRUNOArtist* artist = list->GetArtist();
    std::vector<const CRUNODisc*> discs;
    for (const CRUNODisc* disc : list->GetSelectedDiscs()) discs.push_back(disc);
    if (!artist || discs.empty()) return;
    const QString path = AskFileName(ID_EXPORT_XML, QString());
    if (path.isEmpty()) return;
    try {
      RUNOXml::ExportDiscs(artist->NameView(), discs, RUNOText::PathToNative(path));
    } catch (const std::exception&) {
      ReportXmlError();
    }
  });
}

void CRUNOFrame::OnOptions() {
  CRUNOOptionsDlg dialog(this);
  dialog.SetSettings(&m_settings);
  dialog.exec();
}

void CRUNOFrame::OnAppAbout() {
  CRUNOAboutDlg dialog(this);
  dialog.exec();
}

void CRUNOFrame::OnAddDisc() { m_pArtistTree->AddNewDisc(); }

void CRUNOFrame::OnUndo(bool undo) {
  m_pArtistTree->EndLabelEdit();
  CRUNOArtist* selected = m_pArtistTree->GetCurrentArtist();
  // A pending cut or copy may name records the step takes out.
  m_transfer.Clear();
  if (undo)
    m_pDoc->Undo();
  else
    m_pDoc->Redo();
  // The rebuild selected the root; the artist selected before comes back when it is still
  // in the catalogue.
  m_pArtistTree->SelectArtist(selected);
}

void CRUNOFrame::OnViewDuplicates() {
  CRUNODuplicatesDlg dialog(this);
  dialog.exec();
}

void CRUNOFrame::OnBatchFill() {
  // The discs selected in the disc list while it has the focus, else the selected artist's
  // subtree (the root's when none is selected).
  CRUNOBatchFillDlg::Scope scope;
  if (m_pActiveView == m_pDiscList) scope.discs = m_pDiscList->GetSelectedDiscs();
  if (scope.discs.empty()) {
    scope.artist = CRUNOArtistTree::GetArtist(m_pArtistTree->GetCurrentItem());
    if (!scope.artist) scope.artist = m_pDoc->GetRoot();
  }
  CRUNOBatchFillDlg dialog(this, *m_pDoc, &m_settings);
  dialog.SetScope(std::move(scope));
  dialog.exec();
}

void CRUNOFrame::OnTakeIn() {
  m_pArtistTree->EndLabelEdit();
  CRUNOTakeInDlg dialog(m_pDoc, &m_settings, m_pArtistTree->GetCurrentArtist(), this);
  dialog.exec();
}

CRUNOStatisticsDlg* CRUNOFrame::GetStatisticsDlg() const { return m_pStatisticsDlg; }

void CRUNOFrame::OnViewStatistics() {
  // One window at a time; it goes when it is closed.
  if (!m_pStatisticsDlg) {
    CRUNOStatisticsDlg::Host host;
    host.doc = m_pDoc;
    host.selectedArtist = [this] { return CRUNOArtistTree::GetArtist(m_pArtistTree->GetCurrentItem()); };
    host.showArtist = [this](const CRUNOArtist* artist) { return ShowRecord(artist, nullptr, nullptr); };
    host.askPictureFile = [this](const QString& name) {
      return AskFileName(ID_VIEW_STATISTICS, QDir(StartFolder()).filePath(name));
    };
    m_pStatisticsDlg = new CRUNOStatisticsDlg(this, std::move(host));
    m_pStatisticsDlg->setAttribute(Qt::WA_DeleteOnClose);
  }
  m_pStatisticsDlg->show();
  m_pStatisticsDlg->raise();
  m_pStatisticsDlg->activateWindow();
}
