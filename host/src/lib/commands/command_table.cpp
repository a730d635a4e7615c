#include "commands/command_table.h"

#include "commands/open_external_url.h"

namespace mirvest::host::commands {

QString unknown_command_text() { return QStringLiteral("Bilinmeyen komut."); }
QString command_unavailable_text() { return QStringLiteral("Bu komut henüz kullanılamıyor."); }

bridge::CallTable make_command_table(QThreadPool& pool, QObject& context) {
  bridge::CallTable table(unknown_command_text());
  table.add(QStringLiteral("open_external_url"),
            [&pool, &context](const QJsonObject& args, bridge::Completion done) {
              open_external_url(args, pool, context, std::move(done));
            });
  // Known to the interface already; their handlers arrive with the tray, the file transfers
  // and the updater.
  for (const auto* name : {"download_attachment_to_path", "upload_presigned_post",
                           "sync_tray_menu_state", "check_for_app_update", "install_app_update"}) {
    table.add(QString::fromLatin1(name), [](const QJsonObject&, bridge::Completion done) {
      done(bridge::CallResult::failure(command_unavailable_text()));
    });
  }
  return table;
}

}  // namespace mirvest::host::commands
