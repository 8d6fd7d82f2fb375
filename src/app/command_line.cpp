#include "app/command_line.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace {

CommandLine Refuse(std::string Complaint) { return {CommandLine::Action::Refuse, {}, std::move(Complaint)}; }

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& Arguments) {
  CommandLine Command;
  bool HaveFile = false;
  for (std::size_t At = 0; At < Arguments.size(); ++At) {
    const std::string& Argument = Arguments[At];
    std::string File;
    if (Argument == "-h" || Argument == "--help") {
      // The first of --help and --version wins, whatever else is there.
      if (Command.What == CommandLine::Action::Run) Command.What = CommandLine::Action::Help;
      continue;
    }
    if (Argument == "-V" || Argument == "--version") {
      if (Command.What == CommandLine::Action::Run) Command.What = CommandLine::Action::Version;
      continue;
    }
    if (Argument == "--undo") {
      Command.Undo = true;
      continue;
    }
    if (Argument == "-c" || Argument == "--config") {
      if (At + 1 == Arguments.size()) return Refuse("option '" + Argument + "' needs a file name");
      File = Arguments[++At];
    } else if (Argument.starts_with("--config=")) {
      File = Argument.substr(9);
    } else if (Argument.starts_with("-c")) {
      File = Argument.substr(2);
    } else if (Argument == "--") {
      if (At + 1 < Arguments.size()) return Refuse("unexpected argument '" + Arguments[At + 1] + "'");
      break;
    } else if (Argument.size() > 1 && Argument[0] == '-') {
      return Refuse("unknown option '" + Argument + "'");
    } else {
      return Refuse("unexpected argument '" + Argument + "'");
    }
    if (File.empty()) return Refuse("option '-c' (--config) needs a file name");
    if (HaveFile) return Refuse("only one configuration file can be named");
    Command.ConfigurationFile = File;
    HaveFile = true;
  }
  return Command;
}

std::string UsageText(const std::string& ConfigurationFile) {
  return "Usage: quorvel [-c FILE | --config FILE] [--undo]\n"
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
         "                     requests away again, keeping what the BBS wrote since\n"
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
         "tags off the end of areafix.req (or writes -TAG there once it was sent), then\n"
         "deletes the backups (*.ACF).\n"
         "\n"
         "The manual: man quorvel\n";
}

std::string VersionText() {
  // The screen's title keeps the DOS program's way of numbering ("v1.00"); the package and
  // scripts use the three-part number. They name the same release.
  const std::string Version = QUORVEL_VERSION;
  const std::size_t Dot = Version.find('.');
  const std::string Major = Version.substr(0, Dot);
  std::string Minor = Dot == std::string::npos ? "0" : Version.substr(Dot + 1, Version.find('.', Dot + 1) - Dot - 1);
  if (Minor.size() < 2) Minor.insert(0, 2 - Minor.size(), '0');
  return "Quorvel " + Version + "\n" + "The screen's title shows this release as v" + Major + "." + Minor +
         ", as DOS programs numbered theirs.\n";
}
