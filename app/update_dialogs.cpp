/*
 * Builds the two update dialogs in code. CheckingUpdatesDialog starts a VersionChecker in its
 * constructor and shows a busy bar. The first of the checker's two answer signals cuts every
 * checker connection, writes the result into the label through Finish, and refits the dialog's
 * fixed size with FitToContent. Only an offered newer version shows the Upgrade button, which
 * accepts; Cancel rejects and is relabelled Ignore or OK. UpgradeDialog is a static form whose
 * Upgrade and Ignore buttons accept or reject.
 */
#include "app/update_dialogs.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "common/named_object.h"
#include "services/product_web.h"
#include "services/version_checker.h"
#include "services/version_compare.h"

namespace {

// Looks the text up under the given translation context, so each dialog's strings are found under
// its own class-named context.
QString Tr(const char *context, const char *text) {
  return QCoreApplication::translate(context, text);
}

// The checking dialog's size where its contents fit.
constexpr int kCheckingWidth = 350;
constexpr int kCheckingHeight = 123;
// Least size of the button frame; FitToContent raises it to what the buttons' layout needs.
constexpr int kButtonFrameMinWidth = 16;
constexpr int kButtonFrameMinHeight = 23;

}  // namespace

CheckingUpdatesDialog::CheckingUpdatesDialog(QWidget *parent) : QDialog(parent) {
  const char *const context = "CheckingUpdatesDialogClass";
  setObjectName(QString::fromLatin1(context));
  setWindowTitle(Tr(context, "Checking Updates"));
  // This fixed size is set before the widgets exist and is replaced by FitToContent at the end of
  // the constructor.
  setFixedSize(kCheckingWidth, kCheckingHeight);
  auto *layout = new QVBoxLayout(this);
  label = Named(new QLabel(Tr(context, "Checking updates...."), this), "label");
  label->setAlignment(Qt::AlignCenter);
  // Its texts carry a version that came from the network.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);

  frame = Named(new QFrame(this), "frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setMaximumHeight(30);
  auto *bar = new QHBoxLayout(frame);
  bar->addItem(new QSpacerItem(20, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
  progressBar = Named(new QProgressBar(frame), "progressBar");
  progressBar->setMinimumSize(285, 16);
  progressBar->setMaximumSize(16000, 16);
  progressBar->setAlignment(Qt::AlignCenter);
  bar->addWidget(progressBar);
  bar->addItem(new QSpacerItem(20, 16, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(frame);

  frame_2 = Named(new QFrame(this), "frame_2");
  frame_2->setFrameShape(QFrame::StyledPanel);
  frame_2->setFrameShadow(QFrame::Raised);
  frame_2->setMinimumSize(kButtonFrameMinWidth, kButtonFrameMinHeight);
  auto *buttons = new QHBoxLayout(frame_2);
  buttons->setSpacing(6);
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  UpgradeButton = Named(new QPushButton(Tr(context, "Upgrade"), frame_2), "UpgradeButton");
  CancelButton = Named(new QPushButton(Tr(context, "Cancel"), frame_2), "CancelButton");
  buttons->addWidget(UpgradeButton);
  buttons->addWidget(CancelButton);
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(frame_2);

  connect(UpgradeButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Also connects any slot named on_<object>_<signal>, which is why the widgets get object names
  // through Named.
  QMetaObject::connectSlotsByName(this);

  // The Upgrade button stays hidden until a newer version is offered.
  UpgradeButton->hide();
  // The checker is a child of the dialog and answers only through the two signals connected next.
  checker = new VersionChecker(this);
  connect(checker, &VersionChecker::VersionChecked, this,
          &CheckingUpdatesDialog::vercheckedhandler);
  connect(checker, &VersionChecker::VersionCheckError, this,
          &CheckingUpdatesDialog::vercheckerrhandler);
  checker->checkVersion();
  // A range of 0..0 makes the bar animate without a value until Finish sets a maximum.
  progressBar->setRange(0, 0);  // a moving busy bar
  FitToContent();
}

// The form's fixed size suits small fonts; with larger ones the answer's two lines and the
// buttons need more room, and the buttons would be squeezed over their frame's border. The
// dialog keeps a fixed size, grown to what its contents need.
void CheckingUpdatesDialog::FitToContent() {
  // The button frame's least height gives way too: it would squeeze the buttons.
  frame_2->setMinimumSize(QSize(kButtonFrameMinWidth, kButtonFrameMinHeight)
                              .expandedTo(frame_2->layout()->totalMinimumSize()));
  // Read after the frame's minimum is raised, so the dialog's need includes the enlarged button
  // row. For example, a need of 420 by 150 gives 420 by 150, while a need of 300 by 100 keeps 350
  // by 123.
  const QSize needed = layout()->totalMinimumSize();
  setFixedSize(std::max(kCheckingWidth, needed.width()),
               std::max(kCheckingHeight, needed.height()));
}

CheckingUpdatesDialog::~CheckingUpdatesDialog() {
  // Late answers of a running check go nowhere.
  delete checker;
  checker = nullptr;
}

// Drops every connection from the checker to this dialog, so after the first answer a later
// success or error signal cannot overwrite the shown result.
void CheckingUpdatesDialog::Disconnect() {
  if (checker) checker->disconnect(this);
}

// Shows the final text, renames the cancel button as the close button and stops the busy bar; the
// refit comes last, after text and button visibility have changed.
void CheckingUpdatesDialog::Finish(const QString &text, const QString &closeCaption) {
  label->setText(text);
  CancelButton->setText(closeCaption);
  // Giving the range a maximum ends the 0..0 busy animation before the bar is hidden.
  progressBar->setMaximum(1);
  progressBar->hide();
  FitToContent();
}

void CheckingUpdatesDialog::vercheckedhandler(QString verstr, QString build) {
  Disconnect();
  const char *const context = "CheckingUpdatesDialogClass";
  // NewerVersionOffered yields the version text to offer, or nothing when no newer version
  // applies; that text fills %1 in the message.
  if (const std::optional<QString> newer = NewerVersionOffered(verstr, build)) {
    UpgradeButton->show();  // before Finish, which fits the dialog to the buttons shown
    Finish(Tr(context,
              "A newer version of CRV is available.\nClick \"Upgrade\" if you want to download "
              "version %1 ?")
               .arg(*newer),
           Tr(context, "Ignore"));
    return;
  }
  Finish(Tr(context,
            "You are running version %1.%2 build %3.\nNo newer version of the software was found.")
             .arg(kVersionMajor)
             .arg(kVersionMinor)
             .arg(kVersionBuild),
         Tr(context, "OK"));
}

void CheckingUpdatesDialog::vercheckerrhandler() {
  Disconnect();
  const char *const context = "CheckingUpdatesDialogClass";
  // A check that got no answer cannot tell whether a newer version exists.
  Finish(Tr(context,
            "You are running version %1.%2 build %3.\nThe check for updates failed; please "
            "try again later.")
             .arg(kVersionMajor)
             .arg(kVersionMinor)
             .arg(kVersionBuild),
         Tr(context, "OK"));
}

// A fixed 350 by 100 form with no check of its own; the label keeps the default text format, so
// its <br> tag is shown as a line break.
UpgradeDialog::UpgradeDialog(QWidget *parent) : QDialog(parent) {
  const char *const context = "UpgradeDialogClass";
  setObjectName(QString::fromLatin1(context));
  setWindowTitle(Tr(context, "Corvane 2.0"));
  setFixedSize(350, 100);
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(6);
  layout->setContentsMargins(9, 9, 9, 9);
  label = Named(new QLabel(Tr(context,
                              "A newer version of CRV is available.<br>Do you want to download "
                              "version 2.0 ?"),
                           this),
                "label");
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  auto *buttons = new QHBoxLayout();
  buttons->setSpacing(20);
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  IgnoreButton = Named(new QPushButton(Tr(context, "Ignore"), this), "IgnoreButton");
  UpgradeButton = Named(new QPushButton(Tr(context, "Upgrade"), this), "UpgradeButton");
  // Upgrade is the default button, so Enter accepts the dialog.
  UpgradeButton->setDefault(true);
  buttons->addWidget(IgnoreButton);
  buttons->addWidget(UpgradeButton);
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addLayout(buttons);
  connect(IgnoreButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(UpgradeButton, &QPushButton::clicked, this, &QDialog::accept);
}
