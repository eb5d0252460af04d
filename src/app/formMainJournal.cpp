// The main window's part in the change journal: offering what an earlier
// session left when a file is opened, and telling once when unsaved changes
// are not protected.

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>

#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "datafile/ChangeJournal.h"
#include "datafile/unitData.h"
#include "util/VelquinExceptions.h"
#include "widgets/DialogSeams.h"

namespace {

// Turns a journal time in milliseconds since the epoch into local time. It formats it with the
// German locale as day.month.year, hours:minutes, followed by "Uhr".
QString ChangeTime(int64_t ms) {
  const QLocale german(QLocale::German, QLocale::Germany);
  return german.toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(),
                         QStringLiteral("dd.MM.yyyy, HH:mm 'Uhr'"));
}

// Only exactly one takes the singular. Every other count, 0 included, gets the plural with the
// number, e.g. 3 gives "3 ungesicherte Änderungen".
QString Changes(size_t count) {
  return count == 1 ? QStringLiteral("1 ungesicherte Änderung")
                    : QStringLiteral("%1 ungesicherte Änderungen").arg(count);
}

// Uses the file-error reason for a write access when the helper finds one. When that reason is
// empty it falls back to the exception's own what() text.
QString ReasonOf(const std::exception& e) {
  const std::string reason = VelquinFileErrorReason(e, TVelquinFileAccess::Write);
  return QString::fromStdString(reason.empty() ? std::string(e.what()) : reason);
}

}  // namespace

// Runs once a file is open. It clears the recovered count, drops the previous file's journal,
// inspects what this file's journal left, handles that finding, and only then starts the new
// journal. The leftover and the replay count are passed on only when something was actually
// replayed.
void TMainForm::JournalAfterOpen() {
  SetRecoveredChangeCount(0);
  // The journal of the data this file replaced ended with that data.
  Journal_.reset();
  // If Inspect throws, the user gets a warning and left stays default-constructed; its Finding
  // then decides the switch below.
  TJournalLeftOver left;
  try {
    left = TChangeJournal::Inspect(*CurrentFile);
  } catch (const std::exception& e) {
    Seams::ShowMessageBox(this, QStringLiteral("Hinweis"),
                          QStringLiteral("Das Änderungsprotokoll dieser Datei kann nicht gelesen "
                                         "werden. Es wird nicht übernommen.\n%1")
                              .arg(ReasonOf(e)),
                          QMessageBox::Warning, QMessageBox::Ok);
  }
  size_t replayed = 0;
  using F = TJournalLeftOver::TFinding;
  // Four findings. Nothing is done for None. An Empty leftover is removed quietly. A Matching one
  // is offered for recovery. A Mismatch or an Unreadable one is renamed aside with a notice.
  switch (left.Finding) {
    case F::None:
      break;
    case F::Empty:
      try {
        TChangeJournal::Remove(left.JournalPath);
      } catch (const std::exception&) {
        // Nothing was recorded in it; the first change puts it aside.
      }
      break;
    case F::Matching:
      replayed = JournalAskRecovery(left);
      break;
    case F::Mismatch:
    case F::Unreadable:
      JournalSetAside(left);
      break;
  }
  // The journal tells of a failure on this thread; the box waits until the
  // change that caused it is done.
  Journal_ = std::make_unique<TChangeJournal>(
      *CurrentFile,
      [this](const std::string& reason) {
        // The reason is copied into a QString inside the lambda's capture. The queued call then
        // does not depend on the callback's std::string argument, which may be gone by the time it
        // runs.
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(reason)] { JournalUnprotected(text); },
            Qt::QueuedConnection);
      },
      replayed > 0 ? &left : nullptr, replayed);
  // The count is set before the welcome view is shown. That view reads it when building its
  // summary, so the notice about the recovered changes appears.
  if (replayed > 0) {
    SetRecoveredChangeCount(static_cast<int>(replayed));
    ShowWelcomeView();
  }
}

// Loops until a decision is reached. Yes replays the steps and returns how many applied. A
// confirmed discard deletes the journal and returns 0. Declining the confirmation returns to the
// first question. An unanswered scripted box returns 0 and leaves the journal in place.
size_t TMainForm::JournalAskRecovery(TJournalLeftOver& left) {
  const TJournalContents& c = left.Contents;
  const size_t count = c.Steps.size();
  QString question;
  // For a damaged journal, Steps holds only the readable prefix, so count is how much can still be
  // restored.
  if (c.Damaged) {
    // Nothing after the damage can be trusted: the teacher learns how much
    // of the record is left.
    question = QStringLiteral(
                   "Das Änderungsprotokoll dieser Datei ist beschädigt. Lesbar sind die ersten %1; "
                   "was danach aufgezeichnet wurde, lässt sich nicht wiederherstellen.\n\n")
                   .arg(count == 1 ? QStringLiteral("1 Änderung")
                                   : QStringLiteral("%1 Änderungen").arg(count));
  }
  // With 3 steps this reads "Für diese Datei gibt es 3 ungesicherte Änderungen vom …, … Uhr.
  // Wiederherstellen?" after any damage notice.
  question += QStringLiteral("Für diese Datei gibt es %1 vom %2. Wiederherstellen?")
                  .arg(Changes(count), ChangeTime(c.LastChangeMs));
  for (;;) {
    const QMessageBox::StandardButton answer = Seams::ShowMessageBox(
        this, QStringLiteral("Ungesicherte Änderungen"), question, QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
        {{QMessageBox::Yes, QStringLiteral("&Wiederherstellen")},
         {QMessageBox::No, QStringLiteral("&Verwerfen")}});
    if (answer == QMessageBox::Yes) {
      // ReplayJournal reports how many steps it applied. With 5 of 7, the user learns that the
      // last 2 did not fit the file. The 5 are returned and then passed to the new journal.
      const size_t replayed = ReplayJournal(*CurrentFile, c);
      if (replayed < count) {
        Seams::ShowMessageBox(
            this, QStringLiteral("Hinweis"),
            QStringLiteral("Wiederhergestellt wurden %1 von %2 Änderungen. Die übrigen passen "
                           "nicht zum Inhalt der Datei und werden nicht übernommen.")
                .arg(replayed)
                .arg(count),
            QMessageBox::Warning, QMessageBox::Ok);
      }
      return replayed;
    }
    // No is the default button, so pressing Enter at once does not throw the changes away.
    const QMessageBox::StandardButton sure = Seams::ShowMessageBox(
        this, QStringLiteral("Bestätigen"),
        QStringLiteral("Wollen Sie %1 wirklich verwerfen? Sie lassen sich danach nicht mehr "
                       "wiederherstellen.")
            .arg(count == 1 ? QStringLiteral("die ungesicherte Änderung")
                            : QStringLiteral("die %1 ungesicherten Änderungen").arg(count)),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // A box left unanswered in scripted mode (widgets/DialogSeams.h) decides
    // nothing: the journal stays, and the first change puts it aside.
    if (!Seams::ShownBoxes().isEmpty() && !Seams::ShownBoxes().constLast().Answered) return 0;
    // Answering No leaves this if and goes round the loop to ask the recovery question again.
    if (sure == QMessageBox::Yes) {
      try {
        TChangeJournal::Remove(left.JournalPath);
      } catch (const std::exception& e) {
        // Left in place, the next change puts it aside.
        Seams::ShowMessageBox(
            this, QStringLiteral("Fehler"),
            QStringLiteral("Das Änderungsprotokoll konnte nicht gelöscht werden.\n%1")
                .arg(ReasonOf(e)),
            QMessageBox::Critical, QMessageBox::Ok);
      }
      // Returns 0 whether or not the deletion worked, because nothing was replayed.
      return 0;
    }
  }
}

// Chooses one of three texts: the file changed since the journal was written, the journal is
// damaged but identifiable, or the journal cannot be read at all. It then renames the journal
// aside and shows a single information box.
void TMainForm::JournalSetAside(const TJournalLeftOver& left) {
  const TJournalContents& c = left.Contents;
  QString text;
  // Mismatch comes with readable contents, so the step count and the last change time can be
  // quoted.
  if (left.Finding == TJournalLeftOver::TFinding::Mismatch) {
    text = QStringLiteral(
               "Für diese Datei gibt es %1 vom %2, doch die Datei wurde seitdem gespeichert oder "
               "ersetzt. Die Änderungen werden deshalb nicht übernommen.")
               .arg(Changes(c.Steps.size()), ChangeTime(c.LastChangeMs));
  } else if (c.HasIdentity) {
    text = QStringLiteral(
        "Das Änderungsprotokoll dieser Datei ist beschädigt; keine seiner Änderungen lässt sich "
        "wiederherstellen.");
  } else {
    text = QStringLiteral(
        "Für diese Datei gibt es ein Änderungsprotokoll, das sich nicht lesen lässt: Es ist "
        "beschädigt oder mit einem anderen Schlüssel (Einstellung \"FileCipherPassphrase\") "
        "verschlüsselt. Es wird nicht übernommen.");
  }
  try {
    // SetAside returns the new name, which is shown so the file can be found later. If the rename
    // throws, the error reason is shown instead.
    const std::string aside = TChangeJournal::SetAside(left.JournalPath);
    text += QStringLiteral("\n\nDas Protokoll bleibt unter diesem Namen aufbewahrt:\n%1")
                .arg(QString::fromStdString(aside));
  } catch (const std::exception& e) {
    text += QStringLiteral("\n\nDas Protokoll konnte nicht umbenannt werden: %1").arg(ReasonOf(e));
  }
  Seams::ShowMessageBox(this, QStringLiteral("Hinweis"), text, QMessageBox::Information,
                        QMessageBox::Ok);
}

// Updates the status-bar panel before the modal box blocks, so the panel already shows while the
// warning is open.
void TMainForm::JournalUnprotected(const QString& reason) {
  ShowJournalState();
  Seams::ShowMessageBox(this, QStringLiteral("Hinweis"),
                        QStringLiteral("Ungesicherte Änderungen sind nicht gegen einen Absturz "
                                       "oder Stromausfall geschützt.\n%1\n\nSpeichern Sie Ihre "
                                       "Änderungen regelmäßig mit F2.")
                            .arg(reason),
                        QMessageBox::Warning, QMessageBox::Ok);
}

// The panel is created only the first time the journal turns unprotected. From then on only its
// visibility changes. It is shown only while a journal exists, is active and is not protected.
void TMainForm::ShowJournalState() {
  const bool unprotected = Journal_ && Journal_->Active() && !Journal_->Protected();
  if (!JournalPanel_) {
    if (!unprotected) return;
    JournalPanel_ = new QLabel(QStringLiteral("Änderungen ungeschützt"), this);
    JournalPanel_->setObjectName("JournalPanel");
    JournalPanel_->setToolTip(
        QStringLiteral("Ungesicherte Änderungen sind nicht gegen einen Absturz oder "
                       "Stromausfall geschützt. Speichern Sie regelmäßig."));
    // As a permanent widget it sits at the right of the status bar, and temporary messages do not
    // cover it.
    statusBar()->addPermanentWidget(JournalPanel_);
  }
  JournalPanel_->setVisible(unprotected);
}
