#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>

#ifndef GRADELUX_VERSION
#define GRADELUX_VERSION "0.0.0"
#endif

namespace {
constexpr const char* HelpText =
    "Aufruf: gradelux [OPTION] [DATEI.mym]\n"
    "\n"
    "Gradelux 6 erfasst Noten und Zeugnisdaten in der Datendatei (.mym), die das\n"
    "Sekretariat aus der Schulverwaltung ausgibt.\n"
    "\n"
    "Ist eine DATEI angegeben, wird sie beim Start geöffnet. Läuft Gradelux schon,\n"
    "öffnet das laufende Programm die Datei und kommt in den Vordergrund.\n"
    "\n"
    "Optionen:\n"
    "  -h, --help       diese Hilfe ausgeben und beenden\n"
    "  -v, --version    die Version ausgeben und beenden\n"
    "\n"
    "Mehr im Handbuch (Menü Hilfe > Handbuch) und mit „man gradelux“.\n";

// Options of Qt's own that the application object takes out of the command
// line itself (with their value where they have one); they stay allowed.
const QStringList QtOptionsWithValue = {"platform",        "platformpluginpath",
                                        "platformtheme",   "plugin",
                                        "qwindowgeometry", "qwindowicon",
                                        "qwindowtitle",    "style",
                                        "stylesheet",      "display",
                                        "session",         "name"};
const QStringList QtSwitches = {"reverse", "nograb", "dograb", "sync", "widgetcount"};
}  // namespace

const char* ProgramVersion() { return "Gradelux " GRADELUX_VERSION; }

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine result;
  QStringList arguments{QStringLiteral("gradelux")};
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);

  QCommandLineParser parser;
  // "-platform offscreen" as Qt spells its own options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
  parser.addOption(help);
  parser.addOption(version);
  for (const QString& name : QtOptionsWithValue) {
    QCommandLineOption option(name, {}, QStringLiteral("wert"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const QString& name : QtSwitches) {
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  if (!parser.parse(arguments)) {
    result.Action = TCommandLine::TAction::UsageError;
    const QStringList unknown = parser.unknownOptionNames();
    QString reason;
    if (!unknown.isEmpty()) {
      const QString& name = unknown.constFirst();
      reason = QStringLiteral("Unbekannte Option „%1%2“.")
                   .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    } else {
      // The one other fault: a Qt option without its value.
      reason = QStringLiteral("Der Option fehlt ihr Wert.");
    }
    result.Text =
        QStringLiteral("gradelux: %1\nHilfe gibt „gradelux --help“.\n").arg(reason).toStdString();
    return result;
  }
  if (parser.isSet(help)) {
    result.Action = TCommandLine::TAction::Help;
    result.Text = HelpText;
    return result;
  }
  if (parser.isSet(version)) {
    result.Action = TCommandLine::TAction::Version;
    result.Text = std::string(ProgramVersion()) + "\n";
    return result;
  }

  // The parameters as the system passed them: the parser's text would turn
  // a file name that is not valid UTF-8 into another name. Its rules are
  // mirrored: "--" ends the options, a lone "-" is a parameter, and the Qt
  // options above take the next word as their value unless given with "=".
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i] ? argv[i] : "";
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (options && word.size() > 1 && word[0] == '-') {
      const QString name =
          QString::fromStdString(word.substr(word[1] == '-' ? 2 : 1)).section(u'=', 0, 0);
      if (QtOptionsWithValue.contains(name) && word.find('=') == std::string::npos) ++i;
      continue;
    }
    result.Parameters.push_back(word);
  }
  return result;
}
