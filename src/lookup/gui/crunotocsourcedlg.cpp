/*
 * Lets the user choose an image file or paste a TOC, and hands the choice out after OK. Text gets
 * into the box by typing, pasting or TakeFile, and each change runs OnTocChanged, which parses it
 * through ReadToc only to refresh the note. accept parses once more, this time into the member the
 * caller reads, and looks at the image path only when the box is blank. The results are meaningful
 * once the dialog has been accepted.
 */
#include "lookup/gui/crunotocsourcedlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "disc/ccomerror.h"
#include "disc/crunotoctext.h"
#include "kit/crunofiledialog.h"

namespace {

// A rip log larger than this is no rip log.
constexpr qint64 kMaxLogBytes = 4 << 20;

// Goes by the last suffix alone, in any case: "disc.CUE" is an image, "disc.cue.txt" is not. The
// content is not looked at.
bool IsImage(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("cue") || suffix == QLatin1String("toc") || suffix == QLatin1String("nrg");
}

QString FormatName(RUNOTocText::Format format) {
  switch (format) {
    case RUNOTocText::Format::eacTable:
      return QString::fromUtf8("EAC / XLD のログの表");
    case RUNOTocText::Format::whipper:
      return QString::fromUtf8("whipper のログ");
    case RUNOTocText::Format::musicBrainz:
      return QString::fromUtf8("MusicBrainz 形式のオフセット");
    case RUNOTocText::Format::offsets:
      return QString::fromUtf8("オフセット");
  }
  // Reached only by a value outside the enumerators; with no default label, a compiler can warn
  // when a new format has no case here.
  return {};
}

}  // namespace

CRUNOTocSourceDlg::CRUNOTocSourceDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("tocSourceDlg"));
  setWindowTitle(QString::fromUtf8("ディスク イメージ / TOC"));

  m_pImageEdit = new QLineEdit(this);
  m_pImageEdit->setObjectName(QStringLiteral("imageEdit"));
  m_pImageEdit->setPlaceholderText(QString::fromUtf8(".cue, .toc, .nrg のファイル"));
  m_pBrowseButton = new QPushButton(QString::fromUtf8("参照(&B)..."), this);
  m_pBrowseButton->setObjectName(QStringLiteral("browseButton"));
  // Otherwise the button would take over from OK as the one Enter presses while it has the focus.
  m_pBrowseButton->setAutoDefault(false);
  m_pTocEdit = new QPlainTextEdit(this);
  m_pTocEdit->setObjectName(QStringLiteral("tocEdit"));
  m_pTocEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next widget instead of typing a tab; tabs in pasted text are still kept.
  m_pTocEdit->setTabChangesFocus(true);
  // The logs' tables line up in a fixed-width font.
  m_pTocEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_pTocEdit->setPlaceholderText(
      QString::fromUtf8("EAC, XLD, whipper のログをここに貼り付けます (TOC の表が読まれます)。\n"
                        "オフセットだけでもかまいません: 各トラックの開始位置とリードアウト (フレーム、"
                        "リードイン 150 を含む)\n例: 150 21052 41257 300000"));
  m_pTocNote = new QLabel(this);
  m_pTocNote->setObjectName(QStringLiteral("tocNote"));
  m_pTocNote->setWordWrap(true);
  // The note can hold a file path or a parser's message, whose "<" or "&" must not be taken for
  // markup.
  m_pTocNote->setTextFormat(Qt::PlainText);

  auto* imageLabel = new QLabel(QString::fromUtf8("ディスク イメージ(&F):"), this);
  imageLabel->setBuddy(m_pImageEdit);
  auto* tocLabel = new QLabel(QString::fromUtf8("または TOC を貼り付け(&T):"), this);
  tocLabel->setBuddy(m_pTocEdit);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOTocSourceDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOTocSourceDlg::reject);
  connect(m_pBrowseButton, &QPushButton::clicked, this, &CRUNOTocSourceDlg::OnBrowse);
  connect(m_pTocEdit, &QPlainTextEdit::textChanged, this, &CRUNOTocSourceDlg::OnTocChanged);

  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(m_pImageEdit, 1);
  imageRow->addWidget(m_pBrowseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(imageLabel);
  layout->addLayout(imageRow);
  layout->addSpacing(6);
  layout->addWidget(tocLabel);
  layout->addWidget(m_pTocEdit, 1);
  layout->addWidget(m_pTocNote);
  layout->addWidget(buttons);
  resize(560, 400);
  // No textChanged has come yet, so the first hint is put up by hand.
  OnTocChanged();
}

void CRUNOTocSourceDlg::OnBrowse() {
  QString path;
  if (m_fileHook) {
    path = m_fileHook();
  } else {
    path = RUNOAskOpenFile(
        this, QString::fromUtf8("ディスク イメージ / リッピング ログを開く"),
        QString::fromUtf8("ディスク イメージ (*.cue *.toc *.nrg);;リッピング ログ (*.log *.txt *.yaml);;"
                          "すべてのファイル (*)"),
        QStringLiteral("imageFileDialog"));
  }
  // An empty path means no file was chosen, and both fields stay as they are.
  if (!path.isEmpty()) TakeFile(path);
}

// An image is only named here; its existence is checked at OK. Text already in the box stays, and
// then still wins over the image. A log that cannot be opened leaves the box untouched.
void CRUNOTocSourceDlg::TakeFile(const QString& path) {
  if (IsImage(path)) {
    m_pImageEdit->setText(path);
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    m_pTocNote->setText(QString::fromUtf8("ファイル %1 を開けません。").arg(path));
    return;
  }
  // Reads at most 4 << 20 = 4194304 bytes, which bounds the memory and the parsing time when a
  // huge file is picked.
  const QByteArray bytes = file.read(kMaxLogBytes);
  // EAC writes its logs in UTF-16 with a byte order mark; the others in UTF-8.
  const auto encoding = QStringConverter::encodingForData(bytes);
  // Without a recognised byte order mark there is no encoding value, and UTF-8 is used.
  QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
  // A lone '\r' of a CRLF line end would be a line of its own in the box.
  QString text = decode(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // This sends textChanged, so OnTocChanged parses the log and rewrites the note.
  m_pTocEdit->setPlainText(text);
}

// On a CComError `toc` keeps its earlier value and `note` takes the error's text; on success both
// are set. Other exceptions pass through to the caller.
bool CRUNOTocSourceDlg::ReadToc(CRUNOCddbToc& toc, QString& note) const {
  try {
    const RUNOTocText::Result read = RUNOTocText::Parse(m_pTocEdit->toPlainText().toStdString());
    toc = read.toc;
    // There are 75 frames in a second, and the division drops a partial one. For 150 21052 41257
    // 300000 it is (300000 - 150) / 75 = 3998 seconds, shown as 3 tracks and 66:38. The
    // subtraction is unsigned, so the lead-out must not lie before the first offset.
    const std::uint32_t seconds = (toc.GetLeadout() - toc.GetOffsets().front()) / 75;
    note = QString::fromUtf8("%1 トラック、%2:%3 (%4)")
               .arg(toc.GetTrackCount())
               .arg(seconds / 60)
               .arg(seconds % 60, 2, 10, QLatin1Char('0'))
               .arg(FormatName(read.format));
    return true;
  } catch (const CComError& e) {
    note = QString::fromStdString(e.Description());
    return false;
  }
}

void CRUNOTocSourceDlg::OnTocChanged() {
  if (m_pTocEdit->toPlainText().trimmed().isEmpty()) {
    m_pTocNote->setText(QString::fromUtf8("イメージ ファイルを選ぶか、TOC を貼り付けてください。"));
    return;
  }
  // A throwaway: m_toc is left alone while the user types, and only accept writes it.
  CRUNOCddbToc toc;
  QString note;
  ReadToc(toc, note);
  m_pTocNote->setText(note);
}

// Each refusal returns without calling QDialog::accept, so the dialog stays open with the reason
// in the note and the focus on the field to correct.
void CRUNOTocSourceDlg::accept() {
  // Text that does not parse stops OK even when an image is named; the box has to be emptied for
  // the image to count.
  if (!m_pTocEdit->toPlainText().trimmed().isEmpty()) {
    QString note;
    if (!ReadToc(m_toc, note)) {
      m_pTocNote->setText(note);
      m_pTocEdit->setFocus();
      return;
    }
    m_choice = Choice::toc;
    QDialog::accept();
    return;
  }
  const QString path = m_pImageEdit->text().trimmed();
  if (path.isEmpty()) {
    m_pTocNote->setText(QString::fromUtf8("イメージ ファイルを選ぶか、TOC を貼り付けてください。"));
    m_pImageEdit->setFocus();
    return;
  }
  // A directory is refused too. Whether the file really is an image is not tested here.
  if (!QFileInfo(path).isFile()) {
    m_pTocNote->setText(QString::fromUtf8("ファイル %1 が見つかりません。").arg(path));
    m_pImageEdit->setFocus();
    return;
  }
  // Stored only after all checks, so a refused OK changes neither the path nor the choice.
  m_strImage = path;
  m_choice = Choice::image;
  QDialog::accept();
}
