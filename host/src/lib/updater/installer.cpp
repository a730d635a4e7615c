#include "updater/installer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace mirvest::host::updater {
namespace {

// Both paths exist afterwards, with their contents exchanged; one system call, so no moment
// exists in which the install folder is missing or half-written.
bool exchange_paths(const QString& a, const QString& b) {
#if defined(SYS_renameat2)
  constexpr unsigned kRenameExchange = 1u << 1;
  return syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                 QFile::encodeName(b).constData(), kRenameExchange) == 0;
#else
  Q_UNUSED(a);
  Q_UNUSED(b);
  return false;
#endif
}

// Renames the install away and the new folder in, putting the old one back if the second step
// fails: the fallback for file systems without an atomic exchange.
bool replace_with_rollback(const QString& install, const QString& fresh, const QString& old) {
  if (!QDir().rename(install, old)) return false;
  if (QDir().rename(fresh, install)) return true;
  QDir().rename(old, install);
  return false;
}

}  // namespace

InstallTarget running_install_target() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  return {program.canonicalPath(), program.fileName()};
}

QString download_path_beside(const InstallTarget& target) {
  const QFileInfo folder(target.folder);
  QTemporaryFile file(folder.absolutePath() + QStringLiteral("/.") + folder.fileName() +
                      QStringLiteral(".download-XXXXXX"));
  file.setAutoRemove(false);
  if (!file.open()) return {};
  return file.fileName();
}

std::optional<QString> install_bundle(const QString& archive, const InstallTarget& target) {
  const QFileInfo folder(target.folder);
  if (!folder.isDir())
    return QStringLiteral("the installed folder %1 is missing").arg(target.folder);
  QTemporaryDir staging(folder.absolutePath() + QStringLiteral("/.") + folder.fileName() +
                        QStringLiteral(".new-XXXXXX"));
  if (!staging.isValid()) {
    return QStringLiteral("cannot create a folder beside %1").arg(target.folder);
  }
  // GNU tar drops leading "/" and "../" from member names, so nothing lands outside staging.
  QProcess tar;
  tar.start(QStringLiteral("tar"), {"-xzf", archive, "-C", staging.path(), "--no-same-owner",
                                    "--no-same-permissions", "--delay-directory-restore"});
  if (!tar.waitForFinished(-1) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
    return QStringLiteral("the bundle could not be unpacked: %1")
        .arg(QString::fromLocal8Bit(tar.readAllStandardError()).trimmed());
  }

  QString fresh = staging.path();
  if (!QFileInfo(QDir(fresh).filePath(target.executable)).isFile()) {
    const QStringList entries =
        QDir(fresh).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (entries.size() == 1 && QFileInfo(QDir(fresh).filePath(entries.first())).isDir()) {
      fresh = QDir(fresh).filePath(entries.first());
    }
  }
  const QFileInfo executable(QDir(fresh).filePath(target.executable));
  if (!executable.isFile() || !executable.isExecutable()) {
    return QStringLiteral("the bundle has no program %1").arg(target.executable);
  }
  // The new folder takes the old one's permissions (tar created it with the process umask).
  QFile::setPermissions(fresh, QFile::permissions(target.folder));

  if (exchange_paths(fresh, target.folder)) {
    // `fresh` now holds the old version; the staging folder removes it on leaving.
    if (fresh != staging.path()) QDir(fresh).removeRecursively();
    return std::nullopt;
  }
  const QString old = staging.path() + QStringLiteral("/.previous");
  if (!replace_with_rollback(target.folder, fresh, old)) {
    return QStringLiteral("cannot replace %1").arg(target.folder);
  }
  return std::nullopt;
}

}  // namespace mirvest::host::updater
