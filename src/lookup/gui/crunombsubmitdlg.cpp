/*
 * Shows a web address in three forms: selectable text, a copy button and a QR code. The
 * constructor builds the widgets without an address; SetAddress fills them and can be called again
 * for another one. The copy button takes the address from the stored string, so SetAddress has to
 * come before it is of use.
 */
#include "lookup/gui/crunombsubmitdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "kit/crunoqrcode.h"

CRUNOMbSubmitDlg::CRUNOMbSubmitDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("mbSubmitDlg"));
  setWindowTitle(QString::fromUtf8("MusicBrainz に登録"));

  m_pIntro = new QLabel(this);
  m_pIntro->setObjectName(QStringLiteral("introLabel"));
  m_pIntro->setWordWrap(true);
  // Keeps the label from guessing that a text is rich text and interpreting it as markup.
  m_pIntro->setTextFormat(Qt::PlainText);
  // Read-only but selectable, so the user can take any part of it; broken anywhere into as
  // many lines as it needs, so the whole address is seen.
  m_pAddress = new QPlainTextEdit(this);
  m_pAddress->setObjectName(QStringLiteral("addressEdit"));
  m_pAddress->setReadOnly(true);
  m_pAddress->setWordWrapMode(QTextOption::WrapAnywhere);
  // Tab moves on to the copy button instead of being taken by the text field.
  m_pAddress->setTabChangesFocus(true);
  // Room for three lines, both frame edges and 8 pixels to spare: a line spacing of 16 and a frame
  // of 1 give 48 + 2 + 8 = 58.
  m_pAddress->setFixedHeight(m_pAddress->fontMetrics().lineSpacing() * 3 + 2 * m_pAddress->frameWidth() + 8);
  auto* copy = new QPushButton(QString::fromUtf8("コピー(&C)"), this);
  copy->setObjectName(QStringLiteral("copyButton"));
  // Push buttons in a QDialog are auto-default, so Enter could otherwise trigger the copy.
  copy->setAutoDefault(false);
  connect(copy, &QPushButton::clicked, this, &CRUNOMbSubmitDlg::OnCopy);
  m_pCopied = new QLabel(this);
  m_pCopied->setObjectName(QStringLiteral("copiedLabel"));
  m_pQrCode = new QLabel(this);
  m_pQrCode->setObjectName(QStringLiteral("qrCodeLabel"));
  m_pQrCode->setAlignment(Qt::AlignCenter);
  auto* phone =
      new QLabel(QString::fromUtf8("スマートフォンでは、この QR コードを読み取って開くこともできます。"), this);
  phone->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QString::fromUtf8("閉じる"));
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeButton"));
  // The Close button has the reject role, so its click arrives as rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* addressRow = new QHBoxLayout;
  addressRow->addWidget(m_pAddress, 1);
  addressRow->addWidget(copy, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pIntro);
  layout->addLayout(addressRow);
  layout->addWidget(m_pCopied);
  layout->addWidget(m_pQrCode, 1);
  layout->addWidget(phone);
  layout->addWidget(buttons);
  setMinimumWidth(560);
}

CRUNOMbSubmitDlg::~CRUNOMbSubmitDlg() = default;

// `opened` tells whether the browser was started and only selects the introduction; the address
// and the QR code are shown either way.
void CRUNOMbSubmitDlg::SetAddress(const QString& address, bool opened) {
  m_strAddress = address;
  m_pIntro->setText(QString::fromUtf8(
      opened ? "ブラウザで MusicBrainz のディスク ID の登録ページを開きました。ページでこのディスクのリリースを"
               "選ぶか、新しいリリースを追加してください。ページが開かないときは、次のアドレスを開いてください。"
             : "ブラウザを開けませんでした。次のアドレスをブラウザで開き、このディスクのリリースを選ぶか、"
               "新しいリリースを追加してください。"));
  m_pAddress->setPlainText(address);
  // The note of an earlier copy would be wrong for the new address.
  m_pCopied->clear();
  const QImage code = RUNOQrCode::Image(address.toUtf8(), kModulePixels);
  // A null image means no code could be made, and a text stands in its place. A QLabel shows
  // either a pixmap or a text, so each branch replaces what an earlier address left.
  if (code.isNull()) {
    m_pQrCode->setPixmap(QPixmap());
    m_pQrCode->setText(QString::fromUtf8("アドレスが長すぎるため、QR コードにできません。"));
  } else {
    m_pQrCode->setPixmap(QPixmap::fromImage(code));
  }
}

void CRUNOMbSubmitDlg::OnCopy() {
  // Takes the whole stored address, whatever part of the field is selected and however it is
  // wrapped there.
  QApplication::clipboard()->setText(m_strAddress);
  m_pCopied->setText(QString::fromUtf8("アドレスをクリップボードにコピーしました。"));
}
