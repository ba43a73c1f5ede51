// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <arpa/inet.h>

#include <algorithm>

#include "app/shortcuts.h"
#include "measure/measurements.h"
#include "app/version.h"
#include "platform/wavein/input_registry.h"
#include "platform/widgets/save_dialog.h"
#include "platform/widgets/zoom.h"

namespace {

// A developer option handled in a file of its own gets a row here too, so that it is
// not refused as unknown.
constexpr OptionRow optionTable[] = {
    {"--input", Option::input, {"INPUT", "record from INPUT (see Inputs); overrides TRAZAN_INPUT"},
     {"ENTRÉE", "enregistre depuis ENTRÉE (voir ENTRÉES) ; l'emporte sur TRAZAN_INPUT"}},
    {"--zoom", Option::zoom,
     {"FACTOR", "open the window FACTOR times its size: 1 or more, at most what the screen shows"},
     {"FACTEUR", "ouvre la fenêtre FACTEUR fois plus grande : 1 ou plus, au plus ce que l'écran montre"}},
    {"--snapshot", Option::snapshot,
     {"FILE", "acquire, save what the screen shows to FILE (.png, .svg or .csv) and exit; error boxes go to stderr"},
     {"FICHIER",
      "acquiert, enregistre ce que l'écran montre dans FICHIER (.png, .svg ou .csv) et s'arrête ; les boîtes "
      "d'erreur vont sur la sortie d'erreur"}},
    {"--after", Option::after,
     {"SECONDS",
      "with --snapshot: save what the screen shows after SECONDS of acquisition (default 1); with --trigger=single, "
      "wait at most that long for the shot"},
     {"SECONDES",
      "avec --snapshot : enregistre ce que l'écran montre après SECONDES d'acquisition (1 par défaut) ; avec "
      "--trigger=single, attend le déclenchement au plus aussi longtemps"}},
    {"--trigger", Option::trigger,
     {"MODE",
      "start in trigger mode MODE: auto (the default: every buffer), normal (a picture at each edge of the whole "
      "stream) or single (the first edge, then stop; with --snapshot, saved at once)"},
     {"MODE",
      "démarre dans le mode de déclenchement MODE : auto (par défaut : chaque tampon), normal (une image à chaque "
      "front de tout le flux) ou single (le premier front, puis arrêt ; avec --snapshot, enregistré aussitôt)"}},
    {"--pretrigger", Option::pretrigger,
     {"PERCENT", "in normal and single mode, show PERCENT of the picture before the edge: 0 (default) to 90"},
     {"POURCENT", "en mode normal et single, montre POURCENT de l'image avant le front : de 0 (par défaut) à 90"}},
    {"--holdoff", Option::holdoff,
     {"SECONDS", "in normal mode, no new edge until SECONDS after the last: 0 (default) to 10"},
     {"SECONDES", "en mode normal, aucun nouveau front avant SECONDES après le dernier : de 0 (par défaut) à 10"}},
    {"--measure", Option::measure,
     {"LIST",
      "acquire, both channels on, and print the Mesures window's figures of LIST (comma-separated: freq, period, "
      "rms, acrms, mean, pp, max, min, duty, rise, fall, phase, gain; all of them when none is given) as CSV on "
      "standard output, a line per picture; error boxes go to stderr"},
     {"LISTE",
      "acquiert, les deux voies allumées, et écrit les mesures de LISTE de la fenêtre Mesures (séparées par des "
      "virgules : freq, period, rms, acrms, mean, pp, max, min, duty, rise, fall, phase, gain ; toutes sans LISTE) "
      "en CSV sur la sortie standard, une ligne par image ; les boîtes d'erreur vont sur la sortie d'erreur"},
     true},
    {"--every", Option::every,
     {"SECONDS", "with --measure: a line every SECONDS (the newest picture's figures), not one per picture"},
     {"SECONDES", "avec --measure : une ligne toutes les SECONDES (les mesures de la dernière image), pas une par image"}},
    {"--for", Option::measureFor, {"SECONDS", "with --measure: end after SECONDS of acquisition (default: when interrupted)"},
     {"SECONDES", "avec --measure : s'arrête après SECONDES d'acquisition (par défaut : quand on l'interrompt)"}},
    {"--measure-format", Option::measureFormat,
     {"FORMAT", "with --measure: FORMAT csv (the default) or json, one object a line"},
     {"FORMAT", "avec --measure : FORMAT csv (par défaut) ou json, un objet par ligne"}},
    {"--listen", Option::listen,
     {"PORT",
      "take SCPI commands on TCP port PORT (default 5025; 0: a free one) of the loopback, 127.0.0.1 and ::1"},
     {"PORT",
      "reçoit des commandes SCPI sur le port TCP PORT (5025 par défaut ; 0 : un port libre) de la boucle locale, "
      "127.0.0.1 et ::1"},
     true},
    {"--listen-address", Option::listenAddress,
     {"ADDR", "with --listen: listen on the IP address ADDR instead, open to whoever reaches ADDR"},
     {"ADR", "avec --listen : écoute plutôt sur l'adresse IP ADR, ouverte à qui atteint ADR"}},
    {"--listen-folder", Option::listenFolder,
     {"DIR", "with --listen: the commands save into DIR (default the current folder)"},
     {"DOSSIER", "avec --listen : les commandes enregistrent dans DOSSIER (par défaut le dossier courant)"}},
    {"--help", Option::help, {"", "show this help and exit"}, {"", "affiche cette aide et s'arrête"}},
    {"--version", Option::version, {"", "show the name and version and exit"},
     {"", "affiche le nom et la version et s'arrête"}},
};

// These rows only feed the help here: readCommandLine does not look at the environment.
constexpr EnvironmentRow environmentTable[] = {
    {"TRAZAN_INPUT", {"INPUT", "record from INPUT when --input is not given"},
     {"ENTRÉE", "enregistre depuis ENTRÉE quand --input n'est pas donnée"}},
    {"TRAZAN_ZOOM", {"FACTOR", "FACTOR as --zoom takes it, when --zoom is not given; a comma works as the point"},
     {"FACTEUR", "FACTEUR comme --zoom le prend, quand --zoom n'est pas donné ; la virgule y vaut le point"}},
};

constexpr ExitStatusRow exitTable[] = {
    {0, "the window was closed, --help or --version was given, or --measure's --for time was over",
     "la fenêtre a été fermée, --help ou --version a été donnée, ou le temps --for de --measure est écoulé"},
    {1,
     "the program ended through an error box, no display could be opened, the help could not be written, "
     "--snapshot could not save its file, --measure could not write its lines or had nothing to acquire from, "
     "--listen could not open its port or folder, or memory ran out",
     "le programme s'est arrêté par une boîte d'erreur, aucun écran n'a pu être ouvert, l'aide n'a pas pu être "
     "écrite, --snapshot n'a pas pu enregistrer son fichier, --measure n'a pas pu écrire ses lignes ou n'avait "
     "rien à acquérir, --listen n'a pas pu ouvrir son port ou son dossier, ou la mémoire a manqué"},
    {2, "an option or argument was not understood", "une option ou un argument n'a pas été compris"},
};

// Qt's own options on Linux as Qt 6 takes them out of the arguments (QCoreApplication,
// QGuiApplication, QApplication and the xcb plugin), each also with two dashes. Their
// value is the next argument, or for a few what follows "=".
enum class QtForm { flag, value, joined };
// Names are kept with a single dash. A joined name includes its "=" and is matched as a prefix;
// the two other forms must match the whole argument.
struct QtOption {
  std::string_view name;
  QtForm form;
};
// Three names have two rows because Qt takes their value both ways: "-style fusion" matches the
// value row and uses up the next argument, while "-style=fusion" matches the joined row and uses
// up nothing more.
constexpr QtOption qtOptions[] = {
    {"-platform", QtForm::value},       {"-platformpluginpath", QtForm::value},
    {"-platformtheme", QtForm::value},  {"-plugin", QtForm::value},
    {"-qwindowgeometry", QtForm::value}, {"-qwindowtitle", QtForm::value},
    {"-qwindowicon", QtForm::value},    {"-session", QtForm::value},
    {"-style", QtForm::value},          {"-stylesheet", QtForm::value},
    {"-qmljsdebugger", QtForm::value},  {"-geometry", QtForm::value},
    {"-title", QtForm::value},          {"-icon", QtForm::value},
    {"-display", QtForm::value},        {"-name", QtForm::value},
    {"-visual", QtForm::value},         {"-style=", QtForm::joined},
    {"-stylesheet=", QtForm::joined},   {"-qmljsdebugger=", QtForm::joined},
    {"-reverse", QtForm::flag},         {"-testability", QtForm::flag},
    {"-widgetcount", QtForm::flag},     {"-nograb", QtForm::flag},
    {"-dograb", QtForm::flag},
};

// The name must match in full, so a shortened "--snap" finds nothing. Null sends the caller on to
// Qt's options before the argument is refused.
const OptionRow* rowOf(std::string_view name) {
  for (const OptionRow& r : optionTable)
    if (r.name == name) return &r;
  return nullptr;
}

// One of two leading dashes is dropped from the local view, so "--platform" is compared as
// "-platform" and one table serves both spellings.
const QtOption* qtOptionOf(std::string_view arg) {
  if (arg.starts_with("--")) arg.remove_prefix(1);
  for (const QtOption& q : qtOptions)
    if (q.form == QtForm::joined ? arg.starts_with(q.name) : arg == q.name) return &q;
  return nullptr;
}


// A number as typed ("1.5" or "1,5") from 0 to top.
std::optional<double> numberWithin(std::string_view text, double top) {
  // Text that does not parse and a number out of range both give no value, and the caller words
  // the message. Both ends are accepted: 0 and 90 are valid for --pretrigger.
  const std::optional<double> v = parseZoom(text);
  return v && *v >= 0 && *v <= top ? v : std::nullopt;
}

// Read as the save will read it.
bool snapshotFormat(std::string_view path) {
  const std::string ext = extensionOf(path);
  return ext == "png" || ext == "svg" || ext == "csv";
}

// Seconds as typed, "1.5" or "1,5": from the least up to a day.
std::optional<double> seconds(std::string_view text, double least) {
  // The callers pass 0.001 as the least, so a zero interval or duration is refused.
  const std::optional<double> s = parseZoom(text);
  return s && *s >= least && *s <= 86400 ? s : std::nullopt;
}

// The figures named, in the order given; every one when none is.
std::vector<std::string> measureKeys(std::string_view list, std::string& why) {
  // On failure why is set and the list comes back empty; on success why is left untouched, so the
  // caller tests why and not the list.
  std::vector<std::string> keys;
  // "--measure" alone and "--measure=" both arrive here as an empty list.
  if (list.empty()) {
    for (const MeasureRow& r : measureTable()) keys.emplace_back(r.key);
    return keys;
  }
  // Built from the same table that the names are checked against, so the message lists the figures
  // that would be accepted.
  std::string known;
  for (const MeasureRow& r : measureTable()) known += (known.empty() ? "" : ", ") + std::string(r.key);
  // The test is <= so that the text after a last comma is looked up too: "rms," gives "rms", then
  // an empty name at index 4. With "rms,pp" the last step sets at to 7, past the size of 6, and
  // the loop ends. The min turns npos, when no comma is left, into the end of the list.
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string key(list.substr(at, comma - at));
    at = comma + 1;
    bool found = false;
    for (const MeasureRow& r : measureTable()) found = found || r.key == key;
    if (!found) {
      why = "no figure '" + key + "' (the figures: " + known + ")";
      return {};
    }
    // A repeated name is refused rather than dropped, so the list returned holds each figure once,
    // in the order typed.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      why = "'" + key + "' comes twice";
      return {};
    }
    keys.push_back(key);
  }
  return keys;
}

// Only a number above 0 is asked for at this point: 0.5 passes here, while 0 gives no value.
std::optional<double> zoomFactor(std::string_view text) {
  const std::optional<double> f = parseZoom(text);
  return f && *f > 0 ? f : std::nullopt;
}

// Serves both the "needs a value" message and the help, as in "--zoom=FACTOR"; with an empty value
// the name stands alone, without the "=".
std::string valueForm(std::string_view name, std::string_view value) {
  return std::string(name) + (value.empty() ? "" : "=" + std::string(value));
}

// A port as typed: digits only, 0 to 65535.
std::optional<uint16_t> portNumber(std::string_view text) {
  // Allowing digits only rules out the sign and leading blanks that stoul would accept, and the
  // limit of five characters keeps it from throwing on a number too large. "70000" passes here and
  // is refused by the 65535 test; "00080" is port 80.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const unsigned long n = std::stoul(std::string(text));
  return n <= 65535 ? std::optional<uint16_t>(static_cast<uint16_t>(n)) : std::nullopt;
}

// A numeric IPv4 or IPv6 address, as the system reads one: no name to look up.
bool ipAddress(std::string_view text) {
  // Sized for the longer IPv6 form, which leaves room for IPv4's four bytes. The bytes are not
  // used, only whether the text converts; the copy into a string gives inet_pton the terminating
  // zero that a view lacks.
  unsigned char bytes[sizeof(in6_addr)];
  const std::string s(text);
  return ::inet_pton(AF_INET, s.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, s.c_str(), bytes) == 1;
}

}  // namespace

// Goes through the arguments once, filling the result and noting the first error, then checks
// which options go together. Each argument is looked up among the program's own options, then
// among Qt's, whose arguments are recognised and passed over here. An option given twice keeps its
// last value. args must start after the program's name, which would otherwise be refused as an
// unexpected argument.
CommandLine readCommandLine(std::span<const char* const> args) {
  CommandLine c;
  // c.measureJson cannot tell "csv" asked for from the default, and the check after the loop must
  // know whether --measure-format was given at all.
  bool formatGiven = false;
  // The loop goes on after an error, so later ones may follow from the first; only the first
  // message is kept.
  const auto fail = [&c](std::string message) {
    if (c.error.empty()) c.error = std::move(message);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::size_t eq = arg.find('=');
    // Without an "=", eq is npos and substr takes the whole argument; "--zoom=2" is looked up as
    // "--zoom". The program's own options need both dashes, so "-zoom" goes to Qt's table and is
    // refused there.
    const OptionRow* row = arg.starts_with("--") ? rowOf(arg.substr(0, eq)) : nullptr;
    if (!row) {
      if (const QtOption* q = qtOptionOf(arg)) {
        // The increment steps over the value, so that "xcb" in "-platform xcb" is not taken for an
        // unexpected argument. It runs for the value form only, since the && stops before it for
        // the others.
        if (q->form == QtForm::value && ++i >= args.size()) fail(std::string(arg) + " needs a value");
      } else {
        fail(arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                  : "unexpected argument '" + std::string(arg) + "'");
      }
      continue;
    }
    // The placeholder shown in the help also tells whether the option takes a value: an empty one,
    // as for --help, means none.
    const std::string_view takes = row->english.value;
    std::optional<std::string_view> value;
    // The cut is at the first "=", so "--input=a=b" has the value "a=b". Without "=", a required
    // value is the next argument whatever it looks like, even one that starts with dashes. An
    // optional value is taken only after "=": in "--listen 5025" the number is left for the next
    // turn and refused as unexpected.
    if (eq != std::string_view::npos)
      value = arg.substr(eq + 1);
    else if (!takes.empty() && !row->valueOptional && i + 1 < args.size())
      value = args[++i];
    if (takes.empty() && value) {
      fail(std::string(row->name) + " takes no value");
      continue;
    }
    if (!takes.empty() && !value && !row->valueOptional) {
      fail(std::string(row->name) + " needs a value: " + valueForm(row->name, takes));
      continue;
    }
    // Past the two checks above, value is set for each option that requires one, so *value can be
    // read directly. Only --measure and --listen can arrive with an option value missing, and they
    // test for it.
    switch (row->option) {
      case Option::help: c.help = true; break;
      case Option::version: c.version = true; break;
      case Option::input: c.input = std::string(*value); break;
      case Option::zoom:
        c.zoom = zoomFactor(*value);
        if (!c.zoom) fail("--zoom needs a number above 0, not '" + std::string(*value) + "'");
        break;
      case Option::snapshot:
        // Stored before it is checked, as --trigger and the --listen-address and --listen-folder
        // values are: a field may hold refused text, so error must be looked at before the fields
        // are used.
        c.snapshot = std::string(*value);
        if (!snapshotFormat(*value)) fail("--snapshot needs a file ending in .png, .svg or .csv, not '" + *c.snapshot + "'");
        break;
      case Option::after:
        c.after = numberWithin(*value, 86400);
        if (!c.after) fail("--after needs a number of seconds from 0 to 86400, not '" + std::string(*value) + "'");
        break;
      case Option::trigger:
        c.trigger = std::string(*value);
        if (*c.trigger != "auto" && *c.trigger != "normal" && *c.trigger != "single")
          fail("--trigger needs auto, normal or single, not '" + *c.trigger + "'");
        break;
      case Option::pretrigger:
        c.pretrigger = numberWithin(*value, 90);
        if (!c.pretrigger) fail("--pretrigger needs a percentage from 0 to 90, not '" + std::string(*value) + "'");
        break;
      case Option::holdoff:
        c.holdoff = numberWithin(*value, 10);
        if (!c.holdoff) fail("--holdoff needs a number of seconds from 0 to 10, not '" + std::string(*value) + "'");
        break;
      case Option::measure: {
        std::string why;
        c.measure = measureKeys(value.value_or(""), why);
        if (!why.empty()) fail("--measure: " + why);
        break;
      }
      case Option::every:
        c.every = seconds(*value, 0.001);
        if (!c.every) fail("--every needs a number of seconds from 0.001 to 86400, not '" + std::string(*value) + "'");
        break;
      case Option::measureFor:
        c.measureFor = seconds(*value, 0.001);
        if (!c.measureFor) fail("--for needs a number of seconds from 0.001 to 86400, not '" + std::string(*value) + "'");
        break;
      case Option::measureFormat:
        if (*value == "json" || *value == "csv") c.measureJson = *value == "json";
        else fail("--measure-format needs csv or json, not '" + std::string(*value) + "'");
        break;
      case Option::listen:
        // No value means the default port, but "--listen=" has a value, an empty one, which
        // portNumber refuses.
        c.listen = value ? portNumber(*value) : defaultListenPort;
        // This asks whether a port was read, not whether it is nonzero, so port 0 passes. Beyond
        // this point a value was given and refused, which is why *value can be read below.
        if (c.listen) break;
        // An address is never taken from here: the loopback is the default, anything
        // else has to be asked for by name.
        if (value->find_first_of(".:[") != std::string_view::npos)
          fail("--listen takes a port, not '" + std::string(*value) +
               "': it listens on the loopback, and on another address only when --listen-address=ADDR names it");
        else
          fail("--listen needs a port from 0 to 65535, not '" + std::string(*value) + "'");
        break;
      case Option::listenAddress:
        c.listenAddress = std::string(*value);
        if (!ipAddress(*value)) fail("--listen-address needs an IP address, not '" + std::string(*value) + "'");
        break;
      case Option::listenFolder:
        c.listenFolder = std::string(*value);
        if (value->empty()) fail("--listen-folder needs a folder");
        break;
    }
    if (row->option == Option::measureFormat) formatGiven = true;
  }
  // Pairings are checked once all arguments are read, so that options may come in any order:
  // "--after 2 --snapshot a.png" is as good as the reverse.
  if (c.after && !c.snapshot) fail("--after goes with --snapshot");
  if (!c.measure && (c.every || c.measureFor || formatGiven)) {
    // Only one of the options is named when several lack --measure: --every first, then --for,
    // then --measure-format.
    fail(std::string(c.every ? "--every" : c.measureFor ? "--for" : "--measure-format") + " goes with --measure");
  }
  if (c.measure && c.snapshot) fail("--measure and --snapshot do not go together");
  // A refused port leaves c.listen empty and trips these two checks as well, but its own message
  // was noted during the loop and stays.
  if (c.listenAddress && !c.listen) fail("--listen-address goes with --listen");
  if (c.listenFolder && !c.listen) fail("--listen-folder goes with --listen");
  return c;
}

// The span looks into a constant table, so it stays valid for the whole run; the two other table
// accessors below work the same way.
std::span<const OptionRow> commandLineOptions() { return optionTable; }

// The words are passed apart from the row so that either language can be shown: the --input row
// gives "--input=INPUT" or "--input=ENTRÉE". Brackets mark an optional value, as in
// "--measure[=LIST]".
std::string optionForm(const OptionRow& row, const OptionWords& words) {
  if (words.value.empty()) return std::string(row.name);
  return std::string(row.name) + (row.valueOptional ? "[=" : "=") + std::string(words.value) + (row.valueOptional ? "]" : "");
}
std::span<const EnvironmentRow> environmentVariables() { return environmentTable; }
std::span<const ExitStatusRow> exitStatuses() { return exitTable; }

bool endsAtOnce(const OptionRow& row) { return row.option == Option::help || row.option == Option::version; }

// The option, environment and exit status sections come from the tables above, and the option
// table is also the one readCommandLine searches, so a new row there is both accepted and listed.
std::string usageText() {
  std::string s = "Usage: " + std::string(programName) +
                  " [OPTION]...\n"
                  "Two-channel oscilloscope on the sound card's stereo input.\n";
  // Two columns; a long line goes on under its own column, within 79 characters.
  constexpr std::size_t indent = 22, width = 79;
  const auto line = [&s](std::string left, std::string_view help) {
    // Pads the left part to 20, which with the two leading blanks puts the help at column 22:
    // "--zoom=FACTOR" is 13 long and gets 7 blanks. A longer one keeps at least two blanks and
    // pushes its first line right: "--measure-format=FORMAT" is 23 long, so its help starts at 27
    // and goes on at 22.
    left.resize(std::max(left.size() + 2, indent - 2), ' ');
    std::string out = "  " + left;
    std::size_t column = out.size();
    for (bool first = true; !help.empty(); first = false) {
      const std::size_t space = help.find(' ');
      const std::string_view word = help.substr(0, space);
      help = space == std::string_view::npos ? std::string_view{} : help.substr(space + 1);
      // The 1 is the blank before the word, so a line may fill all 79 columns but not 80. The
      // first word stays beside the left part whatever its length.
      if (!first && column + 1 + word.size() > width) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
    }
    s += out + "\n";
  };
  s += "\nOptions:\n";
  for (const OptionRow& r : optionTable) line(optionForm(r, r.english), r.english.help);
  s += "\nQt's own options (-platform NAME, -style NAME, ...) are accepted too.\n\nInputs:\n";
  for (const InputKind& k : inputKinds()) line(inputForm(k, k.english), k.english.help);
  s += "\nEnvironment:\n";
  for (const EnvironmentRow& e : environmentTable) line(valueForm(e.name, e.english.value), e.english.help);
  s += "\nKeys in the main window:\n";
  for (const ShortcutRow& k : mainWindowShortcuts()) line(std::string(k.keys), k.english);
  s += "\nExit status:\n";
  for (const ExitStatusRow& e : exitTable) line(std::to_string(e.status), e.english);
  return s;
}

// Ends with its own newline, as the usage text does, so both can be written out as they are.
std::string versionText() { return std::string(programName) + " " + programVersion + "\n"; }
