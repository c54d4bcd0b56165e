/*
 * Builds the modal about box in code. setupUi creates the widgets inside a framed layout: the
 * icon, name, version and notice labels, a flat home-page button styled like a link, a credits
 * browser and an OK button. retranslateUi then fills in their texts. FitToContent grows the fixed
 * 400 by 320 size to what those texts need under the current fonts. The constructor runs these
 * steps in that order because the fit measures the text that retranslateUi has set. Clicks on the
 * home-page button and on credit links leave the box through OpenUrl.
 */
#include "app/about_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/open_url.h"
#include "common/named_object.h"
#include "services/product_web.h"

namespace {

// Looks text up in the "AboutDialogClass" context, the same name setupUi gives the dialog as its
// object name.
QString Tr(const char *text) {
  return QCoreApplication::translate("AboutDialogClass", text);
}

// The box's size where its contents fit.
constexpr int kWidth = 400;
constexpr int kHeight = 320;

// Asks for Verdana by family name only; the style sheets set on the same widgets also list
// fallback families, which this QFont does not.
QFont Verdana(bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setBold(bold);
  return font;
}

}  // namespace

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent) {
  setupUi();
  FitToContent();
  // Nobody reads the box after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
}

void AboutDialog::setupUi() {
  setObjectName(QStringLiteral("AboutDialogClass"));
  // The minimum and maximum are equal, so the user cannot resize the box; FitToContent may later
  // enlarge both together.
  resize(kWidth, kHeight);
  setMinimumSize(kWidth, kHeight);
  setMaximumSize(kWidth, kHeight);
  setModal(true);

  // The outer layout holds the framed contents and, below them, the row with the centred OK
  // button.
  vboxLayout = Named(new QVBoxLayout(this), "vboxLayout");
  vboxLayout->setSpacing(6);
  vboxLayout->setContentsMargins(11, 11, 11, 11);
  frame = Named(new QFrame(this), "frame");
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  vboxLayout1 = Named(new QVBoxLayout(frame), "vboxLayout1");
  vboxLayout1->setSpacing(6);
  vboxLayout1->setContentsMargins(11, 11, 11, 11);

  label = Named(new QLabel(frame), "label");
  label->setAlignment(Qt::AlignCenter);
  // Loaded from the Qt resource system; SetUpApplication uses the same image as the window icon.
  label->setPixmap(QPixmap(QStringLiteral(":/new/common/Resources/largecrvicon.png")));
  label_2 = Named(new QLabel(frame), "label_2");
  label_2->setAlignment(Qt::AlignCenter);
  label_2->setFont(Verdana(true));
  label_2->setStyleSheet(QStringLiteral(
      "font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size:24px;\nfont-weight:bold;"));
  label_3 = Named(new QLabel(frame), "label_3");
  label_3->setAlignment(Qt::AlignCenter);
  label_3->setFont(Verdana(true));
  label_3->setStyleSheet(QStringLiteral(
      "font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size:12px;\nfont-weight: bold;"));
  label_4 = Named(new QLabel(frame), "label_4");
  label_4->setAlignment(Qt::AlignCenter);
  label_4->setTextFormat(Qt::RichText);
  label_4->setWordWrap(true);  // the fixed width does not hold the sentence on one line
  label_4->setStyleSheet(
      QStringLiteral("font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size:11px;\n"));
  pushButton = Named(new QPushButton(frame), "pushButton");
  pushButton->setFont(Verdana(false));
  pushButton->setStyleSheet(QStringLiteral(
      "font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size: 11px;\ncolor:#0000ff;\n"));
  pushButton->setCursor(Qt::PointingHandCursor);
  // Takes no keyboard focus, so tabbing never lands on the link-styled button.
  pushButton->setFocusPolicy(Qt::NoFocus);
  pushButton->setFlat(true);
  label_5 = Named(new QLabel(frame), "label_5");
  label_5->setStyleSheet(
      QStringLiteral("font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size:11px;\n"));
  textBrowser = Named(new QTextBrowser(frame), "textBrowser");
  textBrowser->setFocusPolicy(Qt::NoFocus);
  textBrowser->setStyleSheet(
      QStringLiteral("font-family: Verdana, Arial, Helvetica, sans-serif;\nfont-size:10px;\n"));
  // Links leave the box for the desktop's browser; the browser itself never navigates.
  textBrowser->setOpenLinks(false);
  // With setOpenLinks(false), anchorClicked still fires, and followLink decides whether the link
  // is opened.
  connect(textBrowser, &QTextBrowser::anchorClicked, this, &AboutDialog::followLink);
  // Added top to bottom; this order is the order the widgets appear in the box.
  for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(label_2),
                     static_cast<QWidget *>(label_3), static_cast<QWidget *>(label_4),
                     static_cast<QWidget *>(pushButton), static_cast<QWidget *>(label_5),
                     static_cast<QWidget *>(textBrowser)})
    vboxLayout1->addWidget(w);
  vboxLayout->addWidget(frame);

  // Created without a parent; addLayout below makes vboxLayout its parent.
  hboxLayout = Named(new QHBoxLayout(), "hboxLayout");
  hboxLayout->setSpacing(6);
  hboxLayout->setContentsMargins(0, 0, 0, 0);
  // Expanding spacers on both sides keep the OK button centred at any width.
  hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  OkButton = Named(new QPushButton(this), "OkButton");
  OkButton->setDefault(true);
  hboxLayout->addWidget(OkButton);
  hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  vboxLayout->addLayout(hboxLayout);

  retranslateUi();
  connect(OkButton, &QPushButton::clicked, this, &QWidget::close);
  // Connects on_pushButton_clicked to the clicked signal of the widget named "pushButton". It
  // depends on the object names given above, so it must run after they are set.
  QMetaObject::connectSlotsByName(this);
}

// The form's fixed size suits small fonts; with larger ones it cut the icon and hid the
// credits behind a scroll bar. The box keeps a fixed size, grown to what its contents need: the
// credits get the height of their whole text at the width they are given.
void AboutDialog::FitToContent() {
  ensurePolished();  // the style sheets' fonts count
  // The width never drops below 400. It grows only when the layout's minimum needs more, for
  // example for a long button text under a large font.
  const int width = std::max(kWidth, layout()->totalMinimumSize().width());
  setFixedSize(width, kHeight);
  // Fixing the width first and activating both layouts gives textBrowser its final width, which
  // the credits' wrapped height depends on.
  layout()->activate();
  vboxLayout1->activate();
  // frameWidth is one side of the frame; the total covers both sides.
  const int frame = 2 * textBrowser->frameWidth();
  QTextDocument *credits = textBrowser->document();
  credits->setTextWidth(textBrowser->width() - frame);
  // For example, a document 57.3 pixels tall in a browser with a 1-pixel frame gets a minimum
  // height of 58 + 2 = 60.
  textBrowser->setMinimumHeight(int(std::ceil(credits->size().height())) + frame);
  int height = layout()->totalMinimumSize().height();
  // True when a word-wrapped widget such as label_4 is in the layout; its wrapped height at the
  // chosen width can exceed the plain minimum height.
  if (layout()->hasHeightForWidth())
    height = std::max(height, layout()->totalMinimumHeightForWidth(width));
  // The height never drops below 320, and the box stays fixed at the result.
  setFixedSize(width, std::max(kHeight, height));
}

void AboutDialog::retranslateUi() {
  setWindowTitle(Tr("About Corvane"));
  label_2->setText(Tr("Corvane"));
  // With major 2, minor 5 and build 120 this reads "Version 2.5 build 120".
  label_3->setText(
      Tr("Version %1.%2 build %3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionBuild));
  label_4->setText(
      Tr("<p style=\"font-size:8pt; margin:0 0 4px 0;\">Copyright &copy; 2026 HALVICK. All "
         "rights reserved.</p>"
         "<p style=\"font-size:8pt; margin:0;\">Corvane traces and explains the path of your "
         "traffic through the network.</p>"));
  // Shows the raw address, untranslated; on_pushButton_clicked opens the same constant.
  pushButton->setText(QString::fromLatin1(kHomePageUrl));
  label_5->setText(Tr("Credits:"));
  OkButton->setText(Tr("OK"));
  // Rich text with links; a click reaches followLink instead of navigating inside the browser.
  textBrowser->setHtml(
      Tr("<p style=\"font-family:Verdana; font-size:8pt;\">Map images drawn from Natural Earth "
         "(public domain), U.S. Census Bureau state boundaries (public domain) and GeoNames "
         "places (CC BY 4.0, GeoNames, <a "
         "href=\"https://www.geonames.org/\">https://www.geonames.org/</a>). Natural Earth: <a "
         "href=\"https://www.naturalearthdata.com/\">https://www.naturalearthdata.com/</a>.</p>"));
}

void AboutDialog::on_pushButton_clicked() {
  OpenUrl(QString::fromLatin1(kHomePageUrl));
}

// Static because it reads only the url. A link without a host, such as an anchor "#top" or a
// relative path, is ignored.
void AboutDialog::followLink(const QUrl &url) {
  // Only links that name a host leave the box.
  if (!url.host().isEmpty()) OpenUrl(url.toString());
}
