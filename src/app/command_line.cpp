/*
 * Turns the program's arguments into one CommandLine value and makes the texts for help, version,
 * refusals and the manual. ReadCommandLine walks the arguments once, with an index that moves on
 * past each value taken, and the first bad argument ends the walk with a refusal. The options are
 * judged as a set only when the walk leaves an ordinary run, not help or version. The walk opens
 * no file: a tags file is only named there, and ReadTagsFile reads it in a call of its own, adding
 * to whatever tags its caller already holds. No state is kept between calls.
 */
#include "app/command_line.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "dos/dos.h"

#ifndef QUORVEL_VERSION
// Used when the build defines no version of its own. The value must be a string literal, since
// VersionText makes a std::string from it.
#define QUORVEL_VERSION "unknown"
#endif

namespace {

// Starts from a fresh CommandLine, so that no choice read before the mistake goes out with the
// refusal.
CommandLine Refuse(std::string Complaint) {
  CommandLine Refused;
  Refused.What = CommandLine::Action::Refuse;
  Refused.Complaint = std::move(Complaint);
  return Refused;
}

// The options of a run without the pick list that take a value.
constexpr const char* kValueOptions[] = {"--echo-list", "--tag", "--tags-from", "--uplink"};

// The name of Argument's value option and its value, from "--option VALUE" or "--option=VALUE";
// false when Argument is none of them. Complaint tells a value that is missing.
bool ValueOption(const std::vector<std::string>& Arguments, std::size_t& At, std::string& Name, std::string& Value,
                 std::string& Complaint) {
  const std::string& Argument = Arguments[At];
  for (const char* Option : kValueOptions) {
    const std::string Named = Option;
    // The whole argument must match here, so "--tag" is not taken for the start of "--tags-from".
    if (Argument == Named) {
      // True with a Complaint means the option was recognised but stands last. Name and Value are
      // then left unset, so the caller has to look at Complaint first.
      if (At + 1 == Arguments.size()) {
        Complaint = "option '" + Named + "' needs a value";
        return true;
      }
      Name = Named;
      // Moves the caller's index onto the value, so that the loop in ReadCommandLine does not read
      // it again as an option. The value is taken as it stands, even when it begins with '-':
      // "--tag --yes" names the tag "--yes".
      Value = Arguments[++At];
      return true;
    }
    // The '=' is part of the comparison, which keeps "--tags-from=F" from matching "--tag".
    if (Argument.starts_with(Named + "=")) {
      Name = Named;
      // For "--tag=FSX_GEN" the name has 5 characters, so the value starts at 6. "--tag=" gives an
      // empty value, which the caller refuses.
      Value = Argument.substr(Named.size() + 1);
      return true;
    }
  }
  return false;
}

// Keeps the order of the command line and drops a tag already there. The comparison is exact, so
// two spellings that differ in case are two tags.
void AddTag(ScriptedChoices& Choices, const std::string& Tag) {
  for (const std::string& Have : Choices.Tags)
    if (Have == Tag) return;
  Choices.Tags.push_back(Tag);
}

bool Printable(const std::string& Text) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
  // count as a control character. As written, such bytes pass.
  for (const char Byte : Text)
    if (static_cast<unsigned char>(Byte) < 0x20 || Byte == 0x7F) return false;
  return true;
}

// Whether the choices make a whole run; the complaint when they do not.
std::string CheckScripted(const ScriptedChoices& Choices, bool Named) {
  // Named is false for an ordinary run and for an undo, with or without --yes; neither has to name
  // an echo list.
  if (!Named) return {};
  if (!Choices.Given) return "--tag, --tags-from, --all-new, --uplink, --yes and --restore need --echo-list FILE";
  if (Choices.EchoListFile.empty()) return "option '--echo-list' needs a file name";
  // A tags file counts by its name alone, as it has not been read at this point. Whether it holds
  // a tag cannot be told here.
  const bool TagsNamed = !Choices.Tags.empty() || !Choices.TagsFile.empty();
  if (Choices.AllNew && TagsNamed) return "--all-new takes every echo: it does not go with --tag or --tags-from";
  if (!Choices.AllNew && !TagsNamed) return "--echo-list needs the echos: --tag TAG, --tags-from FILE or --all-new";
  if (Choices.Uplink.empty()) return "--echo-list needs the uplink: --uplink ADDRESS";
  // Counts bytes: "21:1/100" is 8. The length is tested before the control characters, so this
  // complaint may quote some; RefusalText escapes them when it is printed.
  if (Choices.Uplink.size() > 13)
    return "the uplink '" + Choices.Uplink + "' is longer than the 13 characters it may have";
  if (!Printable(Choices.Uplink)) return "the uplink holds a control character";
  return {};
}

}  // namespace

std::string TagOfLine(std::string_view Line) {
  const std::size_t First = Line.find_first_not_of(" \t");
  // A blank line has no first character to look at, so npos must be tested before Line[First]. A
  // ';' after leading blanks makes a comment line too.
  if (First == std::string_view::npos || Line[First] == ';') return {};
  const std::size_t Last = Line.find_first_of(" \t", First);
  // For "  FSX_GEN General" First is 2 and Last is 9, so 7 characters are taken. Without a blank
  // after the word, npos takes the rest of the line.
  return std::string(Line.substr(First, Last == std::string_view::npos ? std::string_view::npos : Last - First));
}

// Looks at the file, then reads it line by line through TagOfLine. Tags grows during the reading,
// so after a failure part way it still holds the tags of the lines before it; a caller must go by
// the returned text, not by Tags.
std::string ReadTagsFile(const std::string& FileName, std::vector<std::string>& Tags) {
  // A host path, as the shell gives it: no drive letter to map.
  const DriveMap HostNames;
  const std::string Named = "the tags file " + ControlBytesEscaped(FileName);
  // Refused at once, never waited on or read for ever: a FIFO nobody writes, /dev/zero.
  FileFacts Facts;
  if (const int Error = LookAtFile(HostNames, FileName, Facts); Error != kDosOk)
    return Named + " cannot be read (" + DosErrorMeaning(Error) + ")";
  if (!Facts.Exists) return Named + " does not exist";
  if (!Facts.Regular) return Named + " is " + Facts.KindName + ", not a file";
  TextReader Reader;
  // A line is kept one character past the limit, to tell a longer one.
  if (const int Error = OpenTextForReading(HostNames, FileName, Reader, kTagsLineLimit + 1); Error != kDosOk)
    return Named + " cannot be read (" + DosErrorMeaning(Error) + ")";
  // Each tag once, in the order named, found again in constant time.
  std::unordered_set<std::string> Seen(Tags.begin(), Tags.end());
  std::string Line;
  // Blank lines and comments are counted as well, so the number in a complaint is the one an
  // editor shows.
  for (std::size_t LineNumber = 1; !TextAtEnd(Reader); ++LineNumber) {
    // A reader given up closes its file as it goes.
    if (const int Error = ReadTextLine(Reader, Line); Error != kDosOk)
      return Named + " cannot be read (" + DosErrorMeaning(Error) + ")";
    // The reader keeps at most 1025 characters: a line of 1024 passes, and any longer one arrives
    // here as more than 1024 and is refused instead of being cut.
    if (Line.size() > kTagsLineLimit)
      return Named + ": line " + std::to_string(LineNumber) + " is over " + std::to_string(kTagsLineLimit) +
             " characters";
    std::string Tag = TagOfLine(Line);
    // The set takes its own copy of the tag, so moving Tag into the list afterwards is sound. The
    // second member of insert's result is false for a tag already seen, whether from this file or
    // from the caller's list.
    if (!Tag.empty() && Seen.insert(Tag).second) Tags.push_back(std::move(Tag));
  }
  // A failure on closing refuses the file too, although every line has been read by then.
  if (const int Error = CloseTextReader(Reader); Error != kDosOk)
    return Named + " cannot be read (" + DosErrorMeaning(Error) + ")";
  return {};
}

namespace {

// The options that stand alone and only switch a way of running on.
bool TakeSwitch(CommandLine& Command, const std::string& Argument) {
  // Each row pairs a spelling with the CommandLine member it sets. A further switch of this kind
  // needs only a row here, though CheckedTogether must also know what it does not go with.
  static constexpr struct {
    const char* Name;
    bool CommandLine::*Field;
  } kSwitches[] = {{"--undo", &CommandLine::Undo},
                   {"--requests", &CommandLine::Requests},
                   {"--dry-run", &CommandLine::DryRun}};
  for (const auto& Switch : kSwitches) {
    if (Argument != Switch.Name) continue;
    Command.*Switch.Field = true;
    return true;
  }
  return false;
}

// The options of a run, once all are read: those that do not go together are refused.
CommandLine CheckedTogether(CommandLine Command, bool ScriptedNamed, bool YesNamed) {
  // The undo takes back the last run as it was; it makes no choices of a run of its own.
  if (!Command.Undo) ScriptedNamed = ScriptedNamed || YesNamed;
  // With --undo, YesNamed was left out above, so "--undo --yes" passes while "--undo --restore" is
  // refused. Without --undo, --yes counts as a choice of the run, so --yes alone is refused by
  // CheckScripted for want of --echo-list.
  if (Command.Undo && ScriptedNamed) return Refuse("--undo takes none of the choices of a run but --yes");
  if (Command.Requests && (ScriptedNamed || Command.Undo || Command.DryRun))
    return Refuse("--requests only lists the requests: it goes with no other choice");
  if (Command.Undo && Command.DryRun) return Refuse("--dry-run shows what a run would do: it does not go with --undo");
  // An undo or a request listing that gets this far has ScriptedNamed false and passes
  // CheckScripted unasked.
  const std::string Complaint = CheckScripted(Command.Scripted, ScriptedNamed);
  if (!Complaint.empty()) return Refuse(Complaint);
  return Command;
}

}  // namespace

// Value options are tried first, then the plain choices, help and version, the switches and last
// the configuration file. Each branch but the last kind ends in continue; only the spellings of -c
// fall through to the checks at the foot of the loop.
CommandLine ReadCommandLine(const std::vector<std::string>& Arguments) {
  CommandLine Command;
  bool HaveFile = false;
  bool ScriptedNamed = false;  // any option of a run without the pick list but --yes
  // Kept apart from ScriptedNamed because --yes belongs both to a scripted run and to an undo, and
  // which one is meant is known only after the last argument.
  bool YesNamed = false;
  ScriptedChoices& Choices = Command.Scripted;
  for (std::size_t At = 0; At < Arguments.size(); ++At) {
    const std::string& Argument = Arguments[At];
    std::string File;
    std::string Name, Value, Complaint;
    if (ValueOption(Arguments, At, Name, Value, Complaint)) {
      if (!Complaint.empty()) return Refuse(Complaint);
      // Catches both "--tag=" and an empty argument after "--tag". The test for a second
      // --tags-from relies on this, as it takes an empty TagsFile to mean that none was named.
      if (Value.empty()) return Refuse("option '" + Name + "' needs a value");
      ScriptedNamed = true;
      if (Name == "--echo-list") {
        // Given, not the file name, records that the option was seen; CheckScripted asks for it as
        // well.
        if (Choices.Given) return Refuse("only one echo list can be named");
        Choices.Given = true;
        Choices.EchoListFile = Value;
      } else if (Name == "--tag") {
        AddTag(Choices, Value);
      } else if (Name == "--tags-from") {
        if (!Choices.TagsFile.empty()) return Refuse("only one --tags-from file can be named");
        Choices.TagsFile = Value;
      } else {
        // The remaining value option is --uplink. Given twice, the later address replaces the
        // earlier one. Its length and characters are checked in CheckScripted.
        Choices.Uplink = Value;
      }
      continue;
    }
    if (Argument == "--all-new" || Argument == "--yes" || Argument == "--restore") {
      // --yes also answers the undo's question.
      (Argument == "--yes" ? YesNamed : ScriptedNamed) = true;
      (Argument == "--all-new" ? Choices.AllNew : Argument == "--yes" ? Choices.Yes : Choices.Restore) = true;
      continue;
    }
    if (Argument == "-h" || Argument == "--help") {
      // The first of --help and --version wins, whatever else is there.
      if (Command.What == CommandLine::Action::Run) Command.What = CommandLine::Action::Help;
      continue;
    }
    if (Argument == "-V" || Argument == "--version") {
      if (Command.What == CommandLine::Action::Run) Command.What = CommandLine::Action::Version;
      continue;
    }
    // Has to come before the tests below, where anything else that begins with '-' is refused as
    // unknown.
    if (TakeSwitch(Command, Argument)) continue;
    if (Argument == "-c" || Argument == "--config") {
      if (At + 1 == Arguments.size()) return Refuse("option '" + Argument + "' needs a file name");
      File = Arguments[++At];
    } else if (Argument.starts_with("--config=")) {
      // "--config=" has 9 characters, so "--config=a.cfg" gives "a.cfg".
      File = Argument.substr(9);
    } else if (Argument.starts_with("-c")) {
      // A bare "-c" was taken above, so at least one character follows: "-ca.cfg" gives "a.cfg".
      File = Argument.substr(2);
    } else if (Argument == "--") {
      // "--" is accepted only as the last argument, since the program takes no plain arguments.
      // The break also skips the check for an empty File, which would otherwise ask for a file
      // name.
      if (At + 1 < Arguments.size()) return Refuse("unexpected argument '" + Arguments[At + 1] + "'");
      break;
    } else if (Argument.size() > 1 && Argument[0] == '-') {
      return Refuse("unknown option '" + Argument + "'");
    } else {
      return Refuse("unexpected argument '" + Argument + "'");
    }
    // Reached by each spelling of -c, so an empty name is refused whether it came from "--config="
    // or from an empty argument after "-c".
    if (File.empty()) return Refuse("option '-c' (--config) needs a file name");
    if (HaveFile) return Refuse("only one configuration file can be named");
    Command.ConfigurationFile = File;
    HaveFile = true;
  }
  // Help and version skip the check of the options as a set, so "--help --yes" shows the help. An
  // argument refused inside the loop still wins over them, as the loop reads on after --help.
  return Command.What == CommandLine::Action::Run ? CheckedTogether(std::move(Command), ScriptedNamed, YesNamed)
                                                  : Command;
}

std::string UsageText(const std::string& ConfigurationFile, const std::string& Manual) {
  // Adjacent literals join into one before any '+' is applied. The conditional part must be a
  // std::string on both sides, as two bare literals cannot be added; it leaves the line out when
  // no configuration file is given.
  return "Usage: quorvel [-c FILE | --config FILE] [--undo [--yes] | --dry-run]\n"
         "       quorvel [-c FILE] --requests\n"
         "       quorvel [-c FILE] --echo-list FILE (--tag TAG ... | --tags-from FILE |\n"
         "               --all-new) --uplink ADDRESS [--yes] [--restore] [--dry-run]\n"
         "       quorvel --help | --version\n"
         "\n"
         "Adds the echos of a FidoNet echo list (a .NA file) that a WildCat BBS does not\n"
         "carry yet as new conferences, links them in the mailer's AREAS.BBS and writes an\n"
         "AreaFix request (areafix.req) for the uplink. The rest happens in its 80 x 25\n"
         "screen.\n"
         "\n"
         "Options:\n"
         "  -c, --config FILE  use FILE as the configuration file (made on the first run)\n"
         "  -h, --help         show this help and end\n"
         "  -V, --version      show the name and version and end\n"
         "      --undo         take the last finished run's conferences, area lines and\n"
         "                     requests away again, keeping what the BBS wrote since;\n"
         "                     it asks first (--yes answers); with --yes, or standard\n"
         "                     input or output not a terminal (cron, a script, ssh), it\n"
         "                     writes plain lines, as a run below does\n"
         "      --dry-run      make the choices as usual, then print what the update would\n"
         "                     do and what would refuse it; nothing is written (no backup,\n"
         "                     no journal, no QUORVEL.ERR)\n"
         "  Example: quorvel --dry-run --echo-list FSXNET.NA --all-new --uplink 21:1/100\n"
         "      --requests     list the requests made of the uplinks (QUORVEL.REQ):\n"
         "                     whether each netmail message waits or was sent, what the\n"
         "                     uplink's AreaFix answered of each tag; nothing is changed\n"
         "  Example: quorvel -c /srv/bbs1/quorvel.cfg --requests\n"
         "\n"
         "A run without the pick list (from cron, a script or ssh; no terminal needed):\n"
         "  --echo-list FILE   the echo list, as it would be typed at the file name prompt\n"
         "  --tag TAG          tag this echo (again for more); a tag the list does not\n"
         "                     offer refuses the run before anything is changed, and so\n"
         "                     does a word that is no echo tag (*, %PAUSE, -ECHO)\n"
         "  --tags-from FILE   tag the echos named in FILE, one a line (';' lines skipped)\n"
         "  --all-new          tag every echo of the list that is not carried yet\n"
         "  --uplink ADDRESS   the uplink, as typed at the uplink prompt (13 characters)\n"
         "  --yes              delete the backups (*.ACF) of an earlier run when found\n"
         "                     (with --undo: take the last run away without asking)\n"
         "  --restore          put back an update that did not finish, then go on\n"
         "Such a run writes what its windows show as plain lines on standard output, on a\n"
         "terminal too. Without --yes or --restore where the run would ask, it ends with\n"
         "exit code 64 saying which option it needs; without a configuration file, 78.\n"
         "  Example: quorvel --echo-list FSXNET.NA --tag FSX_GEN --tag FSX_BOT \\\n"
         "             --uplink 21:1/100 --yes\n"
         "\n"
         "Without -c the configuration file is quorvel.cfg beside the program when it is\n"
         "there, or when the program's directory can be written and is not under /usr;\n"
         "otherwise $XDG_CONFIG_HOME/quorvel/quorvel.cfg (~/.config/quorvel/quorvel.cfg\n"
         "when XDG_CONFIG_HOME is not set).\n" +
         (ConfigurationFile.empty() ? std::string() : "This run would use: " + ConfigurationFile + "\n") +
         "\n"
         "Example: after a run that added conferences 40 to 42, 'quorvel --undo' puts\n"
         "CONFDESC.DAT back to 40 conferences, takes their bits and their 4 bytes out of\n"
         "every user record (new users included), their lines out of AREAS.BBS and their\n"
         "tags off the end of areafix.req (or writes -TAG there once it was sent), takes\n"
         "the run's netmail message back while it waits unsent (or writes a -TAG message\n"
         "to the uplink once it was sent), then deletes the backups (*.ACF).\n"
         "\n"
         "Echo tags: a line of the echo list whose first word an AreaFix would read as a\n"
         "command, a mask or a comment is not offered: printable ASCII, no * ? , \" ',\n"
         "not first % - + = ~ ! & ; #, a letter or digit, at most 98 characters. Example:\n"
         "'* All' and '%PAUSE Holiday' are passed over, 'ALT.BBS BBS talk' is offered.\n"
         "\n"
         "The manual: " +
         Manual + "\n";
}

// Tries the places in order and names the first file found: text beside the program, a page under
// the prefix, a page in the sources. The prefix is the parent of the program's directory, worked
// out from the text of the path alone, so symbolic links are not followed.
std::string ManualCommand(const std::string& ProgramPath) {
  namespace fs = std::filesystem;
  // Given to is_regular_file so that a path that cannot be examined counts as not there instead of
  // throwing. Its value is not looked at.
  std::error_code Error;
  const fs::path Directory = fs::path(ProgramPath).parent_path();
  const auto There = [&Error](const fs::path& File) { return fs::is_regular_file(File, Error); };
  // The Windows package carries the manual as text beside the program.
  if (const fs::path Text = Directory / "quorvel.txt"; There(Text)) return Text.string();
  // An install puts the page in the prefix's share/man: man finds it there by name only for the
  // system's own prefixes.
  const fs::path Prefix = Directory.parent_path().lexically_normal();
  if (const fs::path Page = Prefix / "share/man/man1/quorvel.1"; There(Page)) {
    const std::string Under = Prefix.string();
    // "/usr/bin/quorvel" has the prefix "/usr" and gives "man quorvel"; "/opt/q/bin/quorvel" gives
    // "man -l /opt/q/share/man/man1/quorvel.1".
    return Under == "/usr" || Under == "/usr/local" ? "man quorvel" : "man -l " + Page.string();
  }
  // A build directory beside the sources.
  if (const fs::path Page = (Prefix / "docs/quorvel.1").lexically_normal(); There(Page))
    return "man -l " + Page.string();
  // With no page found, the plain name is left for man to look up in its own places.
  return "man quorvel";
}

std::string RefusalText(const std::string& Complaint) {
  // The complaint may quote an argument as typed, so its control bytes are escaped before it
  // reaches the terminal. The line breaks are added outside the escaping and stay as they are.
  return "quorvel: " + ControlBytesEscaped(Complaint) + "\nTry 'quorvel --help' for more.\n";
}

std::string VersionText() {
  // The screen's title keeps the DOS program's way of numbering ("v1.00"); the package and
  // scripts use the three-part number. They name the same release.
  const std::string Version = QUORVEL_VERSION;
  const std::size_t Dot = Version.find('.');
  // Without a dot, npos makes the whole text the major part, and the minor part below starts as
  // "0".
  const std::string Major = Version.substr(0, Dot);
  // In "1.12.3" the dots are at 1 and 4, so 4 - 1 - 1 = 2 characters give "12". With no second
  // dot, as in "1.5", the count is huge and substr stops at the end of the text, giving "5".
  std::string Minor = Dot == std::string::npos ? "0" : Version.substr(Dot + 1, Version.find('.', Dot + 1) - Dot - 1);
  // Fills up to two digits on the left: "0" becomes "00", so 1.0.0 is shown as v1.00, and "5"
  // becomes "05". Two digits or more stay as they are.
  if (Minor.size() < 2) Minor.insert(0, 2 - Minor.size(), '0');
  return "Quorvel " + Version + "\n" + "The screen's title shows this release as v" + Major + "." + Minor +
         ", as DOS programs numbered theirs.\n";
}
