// gradelux-formshot: shows one form of the catalog (FormCatalog.h) as the
// program would and saves a picture of it. Used by scripts/screenshot.sh
// --form; run it with a home folder of its own, as that script does.
//
//   gradelux-formshot --list
//   gradelux-formshot NAME OUT.png

#include <QApplication>
#include <QTextStream>
#include <QtTest>

#include "FormCatalog.h"
#include "app/AppStartup.h"
#include "app/moduleStyle.h"
#include "startup/ModuleStartup.h"
#include "widgets/DialogSeams.h"
#include "widgets/moduleStorage.h"

int main(int argc, char* argv[]) {
  QTextStream err(stderr);
  StartCoreModules(1, argv);
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gradelux"));
    InstallGermanTranslation(app);
    StorageModule();
    TStyleModule style(&app);
    // No box may wait for a person.
    Seams::SetScripted(true);

    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 1 && args[0] == QLatin1String("--list")) {
      QTextStream out(stdout);
      for (const TFormEntry& entry : FormCatalog()) out << entry.Name << '\n';
    } else if (args.size() != 2 || !FindForm(args[0])) {
      err << "usage: gradelux-formshot --list | NAME OUT.png (NAME from --list)\n";
      result = 2;
    } else {
      TFormContext context(SampleDataFile());
      std::unique_ptr<QWidget> form = FindForm(args[0])->Make(context);
      form->show();
      if (!QTest::qWaitForWindowExposed(form.get())) {
        err << "the form was never shown\n";
        result = 1;
      } else {
        // Late texts (suggestions, layouts) settle.
        QTest::qWait(1500);
        if (!form->grab().save(args[1])) {
          err << "cannot write " << args[1] << '\n';
          result = 1;
        }
      }
    }
  }
  EndCoreModules();
  return result;
}
