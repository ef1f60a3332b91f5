// The main window: menus, accelerators, toolbars, status bar, command enabling per pane, pane
// cycling and the full-screen mode.

#include <QtTest>
#include <QtWidgets>

#include "app/crunoapp.h"
#include "catalogue/crunodoc.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

// Drives the real main window through its actions, keys and dialogs and compares what it shows
// with fixed expectations. init builds a fresh window for each test and cleanup destroys it, so
// m_doc and m_frame are borrowed pointers that hold only in between, and a test that replaces the
// frame must set m_frame again. Slots ending in _data fill the rows that the slot of the same name
// fetches and runs once per row. Commands appear mostly as bare numbers, the same ones the actions
// carry in data().
class TestFrame final : public QObject {
  Q_OBJECT

 private:
  // Owns the document and the frame that the two pointers below refer to. Resetting or replacing
  // its frame leaves m_frame dangling until it is assigned again, as the layout tests do.
  std::unique_ptr<CTestWindow> m_window;
  CRUNODoc* m_doc = nullptr;
  CRUNOFrame* m_frame = nullptr;

  QWidget* Pane(const QString& name) const { return m_window->Pane(name); }
  // Gives a menu as the user sees it, in order: hidden entries are dropped and a separator becomes
  // "-", so one list comparison checks wording, order and grouping together. Ampersands and the
  // tab before a key stay in the text.
  QStringList Texts(const QMenu* menu) const {
    QStringList texts;
    for (const QAction* action : menu->actions())
      if (action->isVisible()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  }

 private slots:
  void init() {
    // The frame alone: real file dialogs, and the file menu's empty recent-file entry.
    m_window = std::make_unique<CTestWindow>(CTestWindow::Setup::Plain);
    m_doc = &m_window->doc;
    m_frame = m_window->frame.get();
    // Tests on geometry, visibility and focus need the window on screen. When this check fails, Qt
    // Test skips the test function itself.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
  }
  // Destroying the window after each test keeps a changed toolbar, selection or document from
  // reaching the next one.
  void cleanup() { m_window.reset(); }

  // The index is the menu's place in the menu bar, counted from 0. Items hold the raw action text,
  // so a shown key follows a tab, as in "開く(&O)...\tCtrl+O".
  void menus_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("file") << 0 << "ファイル(&F)"
                          << QStringList{u"新規作成(&N)\tCtrl+N"_s,
                                         u"開く(&O)...\tCtrl+O"_s,
                                         u"上書き保存(&S)\tCtrl+S"_s,
                                         u"名前を付けて保存(&A)..."_s,
                                         u"-"_s,
                                         u"インポート(&I)"_s,
                                         u"エクスポート(&E)"_s,
                                         u"ディスクの連続取り込み(&T)..."_s,
                                         u"-"_s,
                                         u"最近使ったファイル"_s,
                                         u"-"_s,
                                         u"終了(&X)"_s};
    QTest::newRow("edit") << 1 << "編集(&E)"
                          << QStringList{u"元に戻す(&U)\tCtrl+Z"_s,
                                         u"やり直し(&R)\tCtrl+Y"_s,
                                         u"-"_s,
                                         u"切り取り(&T)\tCtrl+X"_s,
                                         u"コピー(&C)\tCtrl+C"_s,
                                         u"貼り付け(&P)\tCtrl+V"_s,
                                         u"-"_s,
                                         u"追加(&A)"_s,
                                         u"編集(&E)\tAlt+Enter"_s,
                                         u"削除(&D)\tDelete"_s,
                                         u"読みの設定(&Y)..."_s,
                                         u"-"_s,
                                         u"検索(&F)...\tCtrl+F"_s,
                                         u"次を検索(&N)\tF3"_s,
                                         u"前を検索(&V)\tShift+F3"_s,
                                         u"-"_s,
                                         u"未入力のディスクを一括取得(&G)..."_s};
    QTest::newRow("view") << 2 << "表示(&V)"
                          << QStringList{u"ツールバー(&T)"_s,
                                         u"ステータスバー(&S)"_s,
                                         u"-"_s,
                                         u"大きいアイコン(&I)"_s,
                                         u"並べ替え(&R)"_s,
                                         u"フィルタ(&L)"_s,
                                         u"-"_s,
                                         u"重複ディスク(&D)..."_s,
                                         u"統計(&G)..."_s,
                                         u"-"_s,
                                         u"オプション(&O)"_s};
    QTest::newRow("help") << 3 << u"ヘルプ(&H)"_s << QStringList{u"バージョン情報(&A)..."_s};
  }
  void menus() {
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    // The count comes before the indexing: a failed QCOMPARE returns from the test, so
    // popups[index] stays in range for the rows' 0 to 3.
    QCOMPARE(popups.size(), 4);
    QCOMPARE(popups[index]->text(), title);
    QCOMPARE(Texts(popups[index]->menu()), items);
    if (index == 0) {
      // Position 6 counts separators: four file commands take 0 to 3, the separator 4, import 5
      // and export 6. actions() also includes hidden entries, so one inserted earlier would shift
      // this place even though Texts would not show it.
      QMenu* exports = popups[0]->menu()->actions()[6]->menu();
      QVERIFY(exports);
      QCOMPARE(Texts(exports), (QStringList{u"XML(&X)..."_s, u"-"_s, u"CSV - ディスクごと(&C)..."_s,
                                            u"CSV - トラックごと(&T)..."_s, u"HTML(&H)..."_s}));
      // The XML export is the same command as before, with its own prompt.
      QCOMPARE(exports->actions()[0], m_frame->GetAction(32780));
      QCOMPARE(exports->actions()[0]->statusTip(), u"選択項目を XML ファイルに書き出し"_s);
      // Drawn as the other menus are.
      QCOMPARE(exports->style(), static_cast<QStyle*>(m_frame->GetBitmapMenu()));
    }
    if (index == 1) {
      // Counted the same way, undo, redo, a separator, cut, copy, paste and another separator take
      // 0 to 6, which puts the add submenu at 7.
      QMenu* add = popups[1]->menu()->actions()[7]->menu();
      QVERIFY(add);
      QCOMPARE(Texts(add), (QStringList{u"アーチスト(&A)"_s, u"ディスク(&D)"_s}));
    }
  }

  // In every menu and submenu each access key leads to one item, and every item's prompt in
  // the status bar is one line of text.
  void accessKeysAndPromptsOfEveryMenu() {
    // A work list instead of recursion: the loop takes a menu from the front and appends the
    // submenus it meets, so nested menus of any depth are reached.
    QList<QMenu*> menus;
    for (QAction* popup : m_frame->menuBar()->actions()) menus << popup->menu();
    // Faults are collected and checked once at the end, so a single run names every clash instead
    // of stopping at the first.
    QStringList faults;
    while (!menus.isEmpty()) {
      QMenu* menu = menus.takeFirst();
      // Starts empty for each menu, because an access key has to be unique only among the entries
      // open together; a submenu may use its parent's keys again.
      QMap<QChar, QString> keys;
      for (QAction* action : menu->actions()) {
        // Hidden entries cannot be reached by key, so they may share a letter with a visible one.
        // Their submenus are not visited either.
        if (action->isSeparator() || !action->isVisible()) continue;
        if (action->menu()) menus << action->menu();
        const QString text = action->text();
        const qsizetype amp = text.indexOf(u'&');
        // The second condition keeps text[amp + 1] in range when the ampersand is the last
        // character. For "保存(&S)" the key is S.
        if (amp >= 0 && amp + 1 < text.size()) {
          // Access keys ignore case, so "&s" and "&S" have to count as the same key.
          const QChar key = text[amp + 1].toUpper();
          if (keys.contains(key)) faults << u"%1: %2 and %3"_s.arg(menu->title(), keys[key], text);
          // The newest holder replaces the older one, so a third entry with the same key is
          // reported against the second.
          keys[key] = text;
        }
        if (action->statusTip().contains(u'\t') || action->statusTip().contains(u'\n'))
          faults << u"prompt of %1: %2"_s.arg(text, action->statusTip());
      }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    QCOMPARE(m_frame->GetAction(ID_OPTIONS)->statusTip(), u"オプションの変更"_s);
    QCOMPARE(m_frame->GetAction(ID_OPTIONS)->toolTip(), u"オプション"_s);
  }

  // Several rows may name the same command, since an action can have more than one shortcut: F2
  // and Alt+Enter both lead to 32778, Ctrl+Y and Ctrl+Shift+Z both to 57644.
  void accelerators_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("command");
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << 57634;
    QTest::newRow("Ctrl+Insert") << QKeySequence(Qt::CTRL | Qt::Key_Insert) << 57634;
    QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X) << 57635;
    QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V) << 57637;
    QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert) << 57637;
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << 57601;
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << 57603;
    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << 57600;
    QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete) << 32779;
    QTest::newRow("F2") << QKeySequence(Qt::Key_F2) << 32778;
    QTest::newRow("Alt+Enter") << QKeySequence(Qt::ALT | Qt::Key_Return) << 32778;
    QTest::newRow("F11") << QKeySequence(Qt::Key_F11) << 32773;
    QTest::newRow("F6") << QKeySequence(Qt::Key_F6) << 57680;
    QTest::newRow("Tab") << QKeySequence(Qt::Key_Tab) << 57680;
    QTest::newRow("Shift+F6") << QKeySequence(Qt::SHIFT | Qt::Key_F6) << 57681;
    // Qt delivers Shift+Tab as Key_Backtab with Shift held, so the shortcut is written that way
    // and not with Key_Tab.
    QTest::newRow("Shift+Tab") << QKeySequence(Qt::SHIFT | Qt::Key_Backtab) << 57681;
    QTest::newRow("Ctrl+F") << QKeySequence(Qt::CTRL | Qt::Key_F) << 57636;
    QTest::newRow("Ctrl+Z") << QKeySequence(Qt::CTRL | Qt::Key_Z) << 57643;
    QTest::newRow("Ctrl+Y") << QKeySequence(Qt::CTRL | Qt::Key_Y) << 57644;
    QTest::newRow("Ctrl+Shift+Z") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) << 57644;
    QTest::newRow("F3") << QKeySequence(Qt::Key_F3) << 57640;
    QTest::newRow("Shift+F3") << QKeySequence(Qt::SHIFT | Qt::Key_F3) << 32851;
  }
  void accelerators() {
    QFETCH(QKeySequence, keys);
    QFETCH(int, command);
    // The count covers both ways to fail. With no owner the comparison in the loop would never
    // run, and with two Qt treats the shortcut as ambiguous and triggers neither action.
    int owners = 0;
    for (QAction* action : m_frame->actions())
      if (action->shortcuts().contains(keys)) {
        ++owners;
        QCOMPARE(action->data().toInt(), command);
      }
    QCOMPARE(owners, 1);
  }

  void ctrlNStartsANewCatalogue() {
    // The test catalogue has three artists directly under the root, so the 0 after the key press
    // shows that the document was really replaced.
    QCOMPARE(m_frame->GetArtistTree()->model()->rowCount(m_frame->GetArtistTree()->GetRootItem()), 3);
    QTest::keyClick(m_frame->GetArtistTree(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_frame->GetArtistTree()->model()->rowCount(m_frame->GetArtistTree()->GetRootItem()), 0);
    // An untitled document has no path in the title; a saved one adds it in brackets, as
    // saveAsAsksAndAppendsTheExtension checks.
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("CD 管理ツール"));
  }

  void toolbarAndStatusBar() {
    // The toolbar is written down as command numbers with "-" for separators, so the comparison
    // covers both the order and the grouping of the buttons.
    QStringList ids;
    for (QAction* action : m_frame->GetToolBar()->actions())
      ids << (action->isSeparator() ? QStringLiteral("-") : QString::number(action->data().toInt()));
    QCOMPARE(ids, (QStringList{u"57600"_s, u"57601"_s, u"57603"_s, u"-"_s, u"32776"_s, u"32777"_s, u"32778"_s,
                               u"32779"_s, u"-"_s, u"57635"_s, u"57634"_s, u"57637"_s, u"-"_s, u"57643"_s, u"57644"_s,
                               u"-"_s, u"57664"_s}));
    QCOMPARE(m_frame->GetAction(32776)->toolTip(), QStringLiteral("新規アーチスト"));
    QCOMPARE(m_frame->GetAction(32776)->statusTip(), QStringLiteral("新規アーチストの追加"));
    QCOMPARE(m_frame->GetAction(32778)->toolTip(), QStringLiteral("プロパティ"));
    QCOMPARE(m_frame->GetAction(32773)->toolTip(), QStringLiteral("フルスクリーンモードの切り替え"));
    QToolBar* full = m_frame->GetFullScreenBar();
    QCOMPARE(full->windowTitle(), QStringLiteral("フルスクリーン"));
    QCOMPARE(full->actions(), QList<QAction*>{m_frame->GetAction(32773)});
    // Docked on the main toolbar's row, right of it.
    QCOMPARE(m_frame->toolBarArea(full), Qt::TopToolBarArea);
    // A tool bar break before this bar would put it on a row of its own, although the area would
    // still be the top one.
    QVERIFY(!m_frame->toolBarBreak(full));
    QVERIFY(full->geometry().left() >= m_frame->GetToolBar()->geometry().right());
    QCOMPARE(m_frame->GetMessagePane()->text(), QStringLiteral("レディ"));
    QStringList indicators;
    for (const char* name : {"カナ", "CAP", "NUM", "SCRL"})
      QVERIFY(m_frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicator_") + QString::fromUtf8(name)));
    // Hiding the main toolbar leaves the full-screen bar.
    m_frame->OnCommand(59392);
    QVERIFY(!m_frame->GetToolBar()->isVisible());
    QVERIFY(full->isVisible());
    // The check mark is read after an explicit update, so the result does not depend on when the
    // frame would next refresh its actions by itself.
    m_frame->UpdateCommandUI();
    QVERIFY(!m_frame->GetAction(59392)->isChecked());
  }

  void splitterSizes() {
    QCOMPARE(m_frame->GetMainSplitter()->sizes().first(), 200);
    QCOMPARE(m_frame->GetRightSplitter()->sizes().first(), 200);
    // The extra width and height must go to the other panes: the tree keeps its 200 pixels and so
    // does the upper right pane. The first check is retried because the new layout may arrive with
    // later events.
    m_frame->resize(1000, 700);
    QTRY_COMPARE(m_frame->GetMainSplitter()->sizes().first(), 200);
    QCOMPARE(m_frame->GetRightSplitter()->sizes().first(), 200);
  }

  void commandEnabling_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("enabled");
    // Editing commands with a selected artist and one selected disc, nothing pending.
    const int editing[] = {57635, 57634, 57637, 32776, 32779, 32780, 32781};
    // Lists which of the editing commands each pane enables; the loop turns a missing number into
    // an expected false. In "discs", for example, 32776 is absent and so must be disabled. Paste,
    // 57637, is in no list because nothing has been copied.
    const QMap<QString, QList<int>> enabledIn = {{u"tree"_s, {57635, 57634, 32776, 32779, 32780, 32781}},
                                                 {u"discs"_s, {57635, 57634, 32779, 32780}},
                                                 {u"tracks"_s, {}}};
    for (const char* pane : {"tree", "discs", "tracks"}) {
      QTest::addRow("%s next pane", pane) << pane << "alpha" << 57680 << true;
      QTest::addRow("%s previous pane", pane) << pane << "alpha" << 57681 << true;
      QTest::addRow("%s new", pane) << pane << "alpha" << 57600 << true;
      QTest::addRow("%s options", pane) << pane << "alpha" << 32772 << true;
      QTest::addRow("%s full screen", pane) << pane << "alpha" << 32773 << true;
      QTest::addRow("%s recent placeholder", pane) << pane << "alpha" << 57616 << true;
      for (int id : editing)
        QTest::addRow("%s %d", pane, id) << pane << "alpha" << id << enabledIn[QString::fromLatin1(pane)].contains(id);
    }
    // Adding a disc needs an artist to hold it, so 32777 depends on the tree's selection as well
    // as on the pane: enabled on "alpha", disabled on the root "CD", and disabled in the track
    // pane even with an artist selected.
    QTest::newRow("tree add disc on artist") << "tree"
                                             << "alpha" << 32777 << true;
    QTest::newRow("tree add disc on root") << "tree"
                                           << "CD" << 32777 << false;
    QTest::newRow("discs add disc on artist") << "discs"
                                              << "alpha" << 32777 << true;
    QTest::newRow("discs add disc on root") << "discs"
                                            << "CD" << 32777 << false;
    QTest::newRow("tracks add disc") << "tracks"
                                     << "alpha" << 32777 << false;
    QTest::newRow("discs edit, one row") << "discs"
                                         << "alpha" << 32778 << true;
    QTest::newRow("tracks edit") << "tracks"
                                 << "alpha" << 32778 << false;
  }
  void commandEnabling() {
    QFETCH(QString, pane);
    QFETCH(QString, artist);
    QFETCH(int, command);
    QFETCH(bool, enabled);
    CRUNOArtistTree* tree = m_frame->GetArtistTree();
    // The order matters: the selected artist decides what the disc list shows, a row can be
    // selected only after that, and the update has to come last to see both the selection and the
    // active pane.
    tree->setCurrentIndex(m_window->Item(artist));
    // An empty list has no row 0 to select. Where there are discs exactly one row ends up
    // selected, which the "discs edit, one row" case relies on.
    if (m_frame->GetDiscList()->GetRowCount()) m_frame->GetDiscList()->selectRow(0);
    m_frame->SetActiveView(Pane(pane));
    m_frame->UpdateCommandUI();
    // For this one command the row's own value is set aside and false is expected.
    bool placeholder = command == 57616;
    // The recent-file placeholder shows greyed: no list entries.
    QCOMPARE(m_frame->GetAction(command)->isEnabled(), placeholder ? false : enabled);
  }

  void editDisabledWithTwoRows() {
    m_window->Select(u"alpha"_s);
    // Relies on "alpha" having at least two discs. With a single row selected the same command is
    // enabled in this pane, as commandEnabling shows.
    m_frame->GetDiscList()->selectAll();
    m_frame->SetActiveView(m_frame->GetDiscList());
    m_frame->UpdateCommandUI();
    QVERIFY(!m_frame->GetAction(32778)->isEnabled());
  }

  // Each order starts with the pane reached from the tree. The fourth step repeats the first,
  // which shows that the cycle wraps round and goes on.
  void paneCycling_data() {
    QTest::addColumn<bool>("next");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("next") << true << QStringList{u"discs"_s, u"tracks"_s, u"tree"_s, u"discs"_s};
    QTest::newRow("previous") << false << QStringList{u"tracks"_s, u"discs"_s, u"tree"_s, u"tracks"_s};
  }
  void paneCycling() {
    QFETCH(bool, next);
    QFETCH(QStringList, order);
    m_frame->SetActiveView(m_frame->GetArtistTree());
    for (const QString& pane : order) {
      m_frame->ActivatePane(next ? CRUNOFrame::PaneDirection::Next : CRUNOFrame::PaneDirection::Previous);
      QCOMPARE(m_frame->GetActiveView(), Pane(pane));
    }
  }

  void paneCyclingByKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("F6") << int(Qt::Key_F6) << 0 << QStringList{u"discs"_s, u"tracks"_s, u"tree"_s};
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << QStringList{u"discs"_s, u"tracks"_s, u"tree"_s};
    QTest::newRow("Shift+F6") << int(Qt::Key_F6) << int(Qt::ShiftModifier)
                              << QStringList{u"tracks"_s, u"discs"_s, u"tree"_s};
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                               << QStringList{u"tracks"_s, u"discs"_s, u"tree"_s};
  }
  void paneCyclingByKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QStringList, order);
    m_frame->activateWindow();
    // Without an active window there may be no focus widget to send the keys to, and shortcuts
    // would not fire.
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    // One step forward and one back end where they began, so the next check also proves that the
    // tree is the starting pane on which the rows' orders are based.
    m_frame->ActivatePane(CRUNOFrame::PaneDirection::Next);
    m_frame->ActivatePane(CRUNOFrame::PaneDirection::Previous);
    QCOMPARE(m_frame->GetActiveView(), Pane(u"tree"_s));
    for (const QString& pane : order) {
      // The key goes to the widget that has the focus at that moment, so each pane in turn has to
      // let the shortcut through instead of using Tab or F6 itself.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      QCOMPARE(m_frame->GetActiveView(), Pane(pane));
    }
  }

  void fullScreenRoundTrip_data() {
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
  }
  void fullScreenRoundTrip() {
    QFETCH(bool, maximised);
    // Has to be set before full screen is entered, because leaving it must bring back the state
    // from before: maximised stays maximised and normal stays normal.
    if (maximised) m_frame->setWindowState(Qt::WindowMaximized);
    // The menu widget and its actions are remembered to show later that leaving full screen brings
    // back the same objects and not rebuilt copies, which would leave pointers held elsewhere
    // dangling.
    QWidget* menu = m_frame->menuWidget();
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    m_frame->OnCommand(32773);
    QVERIFY(m_frame->IsFullScreen());
    QVERIFY(m_frame->windowState() & Qt::WindowFullScreen);
    QVERIFY(!menu->isVisible());
    m_frame->UpdateCommandUI();
    QVERIFY(m_frame->GetAction(32773)->isChecked());
    // Unlike the menu bar, the main toolbar stays visible in full screen.
    QVERIFY(m_frame->GetToolBar()->isVisible());
    m_frame->OnCommand(32773);
    QVERIFY(!m_frame->IsFullScreen());
    QCOMPARE(bool(m_frame->windowState() & Qt::WindowMaximized), maximised);
    QVERIFY(!(m_frame->windowState() & Qt::WindowFullScreen));
    // The same menu bar with the same menus is back.
    QCOMPARE(m_frame->menuWidget(), menu);
    QVERIFY(menu->isVisible());
    QCOMPARE(m_frame->menuBar()->actions(), popups);
    QCOMPARE(popups[0]->menu()->style(), static_cast<QStyle*>(m_frame->GetBitmapMenu()));
    m_frame->UpdateCommandUI();
    QVERIFY(!m_frame->GetAction(32773)->isChecked());
  }

  void fileDialogsShowTheirFiltersAndMatchAllFiles() {
    QStringList shown, filters;
    // AskFileName blocks in the dialog's own event loop, so the timer is set beforehand and fires
    // inside that loop. The reject at its end is what lets the call return.
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      filters = dialog->nameFilters();
      // This is the object name that Qt's own file dialog gives its filter box. If the box is not
      // found, the list stays empty and the last comparison fails.
      if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      dialog->reject();
    });
    QVERIFY(m_frame->AskFileName(ID_FILE_OPEN, QString()).isEmpty());
    // The last brackets hold the pattern that is applied, and the box drops them. "すべてのﾌｧｲﾙ (*.*)
    // (*)" therefore shows as "(*.*)" but matches "*", which includes names without a dot.
    QCOMPARE(filters, (QStringList{u"CD 管理ツール(*.runo) (*.runo)"_s, u"すべてのﾌｧｲﾙ (*.*) (*)"_s}));
    QCOMPARE(shown, (QStringList{u"CD 管理ツール(*.runo)"_s, u"すべてのﾌｧｲﾙ (*.*)"_s}));
  }

  // The file dialogs open in the catalogue's folder, else in the one last chosen, else in the
  // home folder; they speak Japanese, and their columns are as wide as their texts.
  void fileDialogsOpenWhereTheUserWorksInJapanese() {
    // The translation has to be installed before a dialog is created, since the dialog looks up
    // its texts while it is being built.
    QVERIFY(CRUNOApp::InstallQtTranslations());
    QDir(m_window->folder.path()).mkdir(u"other"_s);
    const QString other = m_window->Path(u"other/picked.runo"_s);
    QFile(m_window->path).copy(other);

    struct Seen {
      QString folder;
      QStringList labels;
      QStringList headings;
      bool columnsFit = true;
    };
    // Opens the dialog once and records how it looked. An empty pick cancels it; any other pick is
    // selected and accepted, and must come back as the answer.
    auto ask = [&](const QString& pick) {
      Seen seen;
      // Capturing seen and pick by reference works because the timer fires while ask is still
      // blocked in AskFileName below.
      QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen.folder = QDir(dialog->directory()).absolutePath();
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
          if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) seen.labels << label->text();
        if (auto* details = dialog->findChild<QTreeView*>(u"treeView"_s)) {
          QHeaderView* header = details->header();
          for (int c = 0; c < header->count(); ++c) {
            seen.headings << details->model()->headerData(c, Qt::Horizontal).toString();
            // Column 0 is left out because it stretches over the remaining width, which is checked
            // after the loop; the others must be at least as wide as their size hint.
            if (c > 0 && header->sectionSize(c) < header->sectionSizeHint(c)) seen.columnsFit = false;
          }
          if (header->sectionResizeMode(0) != QHeaderView::Stretch) seen.columnsFit = false;
          if (auto* places = dialog->findChild<QListView*>(u"sidebar"_s))
            if (places->width() < places->sizeHintForColumn(0)) seen.columnsFit = false;
        }
        if (pick.isEmpty()) {
          dialog->reject();
        } else {
          dialog->selectFile(pick);
          // QFileDialog makes accept protected, so it is called through QDialog, where it is
          // public. The call is virtual, so the file dialog's own version still runs.
          static_cast<QDialog*>(dialog)->accept();
        }
      });
      const QString answer = m_frame->AskFileName(ID_FILE_OPEN, QString());
      // A failing QCOMPARE executes a plain return, which a lambda returning Seen cannot contain.
      // The inner lambda returns nothing, so the failure is recorded and ask still gives back its
      // result.
      if (!pick.isEmpty()) [&] { QCOMPARE(answer, pick); }();
      return seen;
    };

    const Seen first = ask(QString());
    QCOMPARE(first.folder, QFileInfo(m_window->path).absolutePath());
    QCOMPARE(first.labels, (QStringList{u"ファイルの場所:"_s, u"ファイル名(&N):"_s, u"ファイルの種類:"_s}));
    QCOMPARE(first.headings.size(), 4);
    // These are Qt's untranslated headings; finding one would mean that the translation did not
    // reach the dialog's model.
    for (const QString& english : {u"Name"_s, u"Size"_s, u"Type"_s, u"Date Modified"_s})
      QVERIFY2(!first.headings.contains(english), qPrintable(first.headings.join(u", "_s)));
    QVERIFY(first.columnsFit);

    // Untitled, with no folder chosen yet: home.
    m_doc->OnFileNew();
    // The first dialog was cancelled, so the folder it showed does not count as chosen and the
    // home folder is expected.
    QCOMPARE(ask(QString()).folder, QDir::homePath());
    // Untitled after a file was chosen elsewhere: that file's folder.
    ask(other);
    QCOMPARE(ask(QString()).folder, QFileInfo(other).absolutePath());
  }

  // The lock indicators show the keyboard's state, and stay grey where it is unknown.
  void lockIndicatorsFollowTheKeyboard() {
    // Lists the indicators that are lit: a label is enabled when its lock is on and grey when it
    // is off or unknown.
    auto shown = [&] {
      QStringList on;
      for (const char* name : {"カナ", "CAP", "NUM", "SCRL"})
        if (m_frame->findChild<QLabel*>(u"indicator_"_s + QString::fromUtf8(name))->isEnabled())
          on << QString::fromUtf8(name);
      return on;
    };
    // The offscreen platform has no keyboard state to read.
    QCOMPARE(shown(), QStringList());
    CJXKeyboardLocks locks;
    locks.m_bCaps = true;
    locks.m_bScroll = true;
    // The reader captures locks by reference, so later changes to the variable look like changes
    // on the keyboard. The new state must show at once, without waiting for events.
    m_frame->SetLockReader([&] { return std::optional<CJXKeyboardLocks>(locks); });
    QCOMPARE(shown(), (QStringList{u"CAP"_s, u"SCRL"_s}));
    // A change made anywhere shows without a key in this window.
    locks = CJXKeyboardLocks{};
    locks.m_bKana = true;
    locks.m_bNum = true;
    // Nothing tells the frame about the change, so the check is retried until the frame reads the
    // locks again. CAP and SCRL must also go out, as the whole structure was reset.
    QTRY_COMPARE(shown(), (QStringList{u"カナ"_s, u"NUM"_s}));
    m_frame->SetLockReader([] { return std::optional<CJXKeyboardLocks>(); });
    QCOMPARE(shown(), QStringList());
  }

  void restoreLeavesFullScreen() {
    QTest::keyClick(m_frame, Qt::Key_F11);
    QVERIFY(m_frame->IsFullScreen());
    // The system menu's restore.
    QVERIFY(m_frame->OnSysCommand(CJXFrameWndEx::SysCommand::Restore));
    QVERIFY(!m_frame->IsFullScreen());
    QVERIFY(m_frame->menuWidget()->isVisible());
    QVERIFY(!m_frame->OnSysCommand(CJXFrameWndEx::SysCommand::Restore));
    // The window manager taking the window out of full screen.
    m_frame->OnFullScreen();
    // This changes the window state without calling the frame, which has to notice it and put its
    // menu bar back. The check is retried because the change may arrive as a later event.
    m_frame->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!m_frame->IsFullScreen());
    QVERIFY(m_frame->menuWidget()->isVisible());
    // Minimised in full screen, then brought back from the task bar in full screen.
    m_frame->OnFullScreen();
    QVERIFY(m_frame->IsFullScreen());
    // Minimising keeps the full-screen flag set, so the frame must not take it for leaving full
    // screen.
    m_frame->setWindowState(Qt::WindowMinimized | Qt::WindowFullScreen);
    QVERIFY(m_frame->IsFullScreen());
    // Coming back from minimised counts as a restore, so the frame leaves full screen even though
    // the state asked for here is full screen.
    m_frame->setWindowState(Qt::WindowFullScreen);
    QTRY_VERIFY(!m_frame->IsFullScreen());
    QVERIFY(m_frame->menuWidget()->isVisible());
  }

  void contextMenusShareTheActions() {
    // The caller owns the returned menu. The unique_ptr deletes it when the test ends, before
    // cleanup destroys the widget it was created for.
    std::unique_ptr<QMenu> artist(
        m_frame->CreateContextMenu(CRUNOFrame::ContextMenu::Artist, m_frame->GetArtistTree()));
    // The same commands as in the menu bar, but without the tab and key, so "切り取り(&T)" and not
    // "切り取り(&T)\tCtrl+X".
    QCOMPARE(Texts(artist.get()), (QStringList{u"切り取り(&T)"_s, u"コピー(&C)"_s, u"貼り付け(&P)"_s, u"-"_s,
                                               u"追加(&A)"_s, u"編集(&E)"_s, u"削除(&D)"_s}));
    QCOMPARE(artist->style(), static_cast<QStyle*>(m_frame->GetBitmapMenu()));
    QMenu* add = artist->actions()[4]->menu();
    QCOMPARE(Texts(add), (QStringList{u"アーチスト(&A)"_s, u"ディスク(&D)"_s}));
    QCOMPARE(add->style(), static_cast<QStyle*>(m_frame->GetBitmapMenu()));
    std::unique_ptr<QMenu> disc(m_frame->CreateContextMenu(CRUNOFrame::ContextMenu::Disc, m_frame->GetDiscList()));
    QCOMPARE(Texts(disc.get()), (QStringList{u"切り取り(&T)"_s, u"コピー(&C)"_s, u"貼り付け(&P)"_s, u"-"_s,
                                             u"追加(&A)"_s, u"編集(&E)"_s, u"削除(&D)"_s}));
    // Place 4 follows cut, copy, paste and a separator. In the disc menu it holds the frame's own
    // action 32783, not a copy with the same text.
    QCOMPARE(disc->actions()[4], m_frame->GetAction(32783));
  }

  void menuKeysAreTheActionsKeys() {
    QStringList shown;
    for (QAction* action : m_frame->actions()) {
      const qsizetype tab = action->text().indexOf(u'\t');
      if (tab < 0) continue;
      // The text after the tab is parsed as a key sequence and must be one of the action's
      // shortcuts. "Alt+Enter" parses to Key_Enter, which Qt keeps apart from the Key_Return in
      // the accelerator rows, so that action needs both.
      const QString key = action->text().mid(tab + 1);
      shown << key;
      QVERIFY2(action->shortcuts().contains(QKeySequence::fromString(key)), qPrintable(action->text()));
    }
    // Sorted so that the order in which actions were added does not matter. The full list also
    // guards against texts without a tab, which the loop skips silently.
    shown.sort();
    QCOMPARE(shown, (QStringList{QStringLiteral("Alt+Enter"), QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+F"),
                                 QStringLiteral("Ctrl+N"), QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"),
                                 QStringLiteral("Ctrl+V"), QStringLiteral("Ctrl+X"), QStringLiteral("Ctrl+Y"),
                                 QStringLiteral("Ctrl+Z"), QStringLiteral("Delete"), QStringLiteral("F3"),
                                 QStringLiteral("Shift+F3")}));
  }

  void layoutComesBackInTheNextFrame() {
    // The other tests start from the layout as built.
    const auto forget = qScopeGuard([] { CRUNOSettings::SaveWindowLayout({}); });
    // Each value differs from the built layout of 800 by 600 with dividers at 200, so a frame that
    // restored nothing would fail. The resize comes first because it could move the dividers
    // again.
    m_frame->resize(700, 500);
    m_frame->GetMainSplitter()->setSizes({260, 400});
    m_frame->GetRightSplitter()->setSizes({120, 250});
    m_frame->OnCommand(ID_VIEW_TOOLBAR);
    QVERIFY(!m_frame->GetToolBar()->isVisible());
    QCOMPARE(m_frame->GetMainSplitter()->sizes().first(), 260);
    QCOMPARE(m_frame->GetRightSplitter()->sizes().first(), 120);
    QVERIFY(m_frame->close());
    // The old frame is destroyed before the new one is made. Assigning directly would build the
    // new frame first and leave two on one document for a moment.
    m_window->frame.reset();

    m_window->frame = std::make_unique<CRUNOFrame>(m_doc);
    m_frame = m_window->frame.get();
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    QCOMPARE(m_frame->size(), QSize(700, 500));
    // The moved dividers stay where they were; the lower and right panes take the rest.
    QCOMPARE(m_frame->GetMainSplitter()->sizes().first(), 260);
    QCOMPARE(m_frame->GetRightSplitter()->sizes().first(), 120);
    QVERIFY(!m_frame->GetToolBar()->isVisible());
  }

  void unreadableLayoutLeavesTheBuiltOne() {
    // Runs on every way out, including the early return of a failed check, so the junk cannot
    // spoil the frames of later tests.
    const auto forget = qScopeGuard([] { CRUNOSettings::SaveWindowLayout({}); });
    const QByteArray junk("not a layout");
    QVERIFY(CRUNOSettings::SaveWindowLayout({junk, junk, junk, junk, junk, junk}));
    // Shows that the junk really is in the settings; otherwise the frame might just find no layout
    // and the test would pass without testing anything.
    QCOMPARE(CRUNOSettings::LoadWindowLayout().mainSplitter, junk);
    m_window->frame.reset();
    m_window->frame = std::make_unique<CRUNOFrame>(m_doc);
    m_frame = m_window->frame.get();
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
    // The size, both dividers and the toolbar are all checked, since each has to fall back to its
    // built value when its stored part cannot be read.
    QCOMPARE(m_frame->size(), QSize(800, 600));
    QCOMPARE(m_frame->GetMainSplitter()->sizes().first(), 200);
    QCOMPARE(m_frame->GetRightSplitter()->sizes().first(), 200);
    QVERIFY(m_frame->GetToolBar()->isVisible());
  }

  void saveAsAsksAndAppendsTheExtension() {
    QString proposedSeen;
    // Stands in for the file dialog: it receives the command and the proposed name and returns the
    // path chosen. Only Save As, 57604, gets an answer, and its name "copy" has no extension, so
    // the ".runo" found on disk must have been added by the program.
    m_frame->SetFileDialogHook([&](int command, const QString& proposed) {
      proposedSeen = proposed;
      return command == 57604 ? m_window->Path(u"copy"_s) : QString();
    });
    m_frame->OnCommand(57600);
    m_frame->OnCommand(57603);  // untitled: behaves as Save As
    // Only the end is compared, because the proposal may have a folder in front of the name.
    QVERIFY(proposedSeen.endsWith(QStringLiteral("新規.runo")));
    QVERIFY(QFile::exists(m_window->Path(u"copy.runo"_s)));
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("CD 管理ツール [%1]").arg(m_window->Path(u"copy.runo"_s)));
  }
};

RUNO_GUI_TEST_MAIN(TestFrame)
#include "tst_frame.moc"
