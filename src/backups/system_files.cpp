/*
 * Joins a directory prefix from SystemPaths to a spelling from the file's kSystemFiles row, adding
 * no separator because a prefix is empty or already ends in one.
 */
#include "backups/system_files.h"

const std::string& SystemDirectoryOf(const SystemPaths& Paths, SystemDirectory Directory) {
  // Static because a reference to it is returned and must outlive the call.
  static const std::string kCurrent;
  switch (Directory) {
    case SystemDirectory::Wildcat: return Paths.WildcatPath;
    case SystemDirectory::NodeInfo: return Paths.NodeInfoPath;
    case SystemDirectory::User: return Paths.UserPath;
    case SystemDirectory::Mailer: return Paths.MailerPath;
    case SystemDirectory::Current: break;
  }
  return kCurrent;
}

std::string SystemFileName(const SystemPaths& Paths, SharedFile Which) {
  const SystemFile& Row = SystemFileOf(Which);
  return SystemDirectoryOf(Paths, Row.Directory) + Row.Name;
}

std::string SystemBackupName(const SystemPaths& Paths, SharedFile Which) {
  const SystemFile& Row = SystemFileOf(Which);
  return SystemDirectoryOf(Paths, Row.Directory) + Row.Backup;
}

std::string SystemFileStem(SharedFile Which) {
  const std::string_view Backup = SystemFileOf(Which).Backup;
  return std::string(Backup.substr(0, Backup.rfind('.')));
}

// NODEINFO.DAT becomes NODEINFO.dat: the stem keeps the backup's spelling and only the extension
// is lowered.
std::string SystemFileCopiedName(const SystemPaths& Paths, SharedFile Which) {
  const SystemFile& Row = SystemFileOf(Which);
  const std::string_view Name = Row.Name;
  // RowComplete requires a dot in Name; without one, substr would throw.
  std::string Extension(Name.substr(Name.rfind('.')));
  for (char& C : Extension) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  return SystemDirectoryOf(Paths, Row.Directory) + SystemFileStem(Which) + Extension;
}

// Bare name, without the directory prefix.
std::string SystemFileTemporaryName(SharedFile Which) { return SystemFileStem(Which) + ".$$$"; }
