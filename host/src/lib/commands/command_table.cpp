/*
 * Builds the table that connects command names to their implementations. Absent callbacks are
 * first given defaults, then the context is frozen and shared by the handlers, which pick from it
 * what each command needs. The two update commands also pass through a check on the thread pool
 * before they start.
 */
#include "commands/command_table.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "app/test_hooks.h"
#include "commands/open_external_url.h"
#include "updater/package_install.h"

namespace mirvest::host::commands {

QString unknown_command_text() { return QStringLiteral("Bilinmeyen komut."); }

bridge::CallTable make_command_table(CommandContext context) {
  // The defaults let later code call these members without testing them; calling an empty
  // std::function throws.
  if (!context.emit_event) context.emit_event = [](const QString&, const QJsonValue&) {};
  if (!context.updater_settings) context.updater_settings = updater::configured_updater_settings;
  if (!context.install_target) context.install_target = updater::running_install_target;
  if (!context.restart) context.restart = [](const updater::RestartRequest&) {};
  if (!context.package_managed) {
    // Copies install_target, so this must come after its default is set above. The question is put
    // to the target when a command asks, not while the table is built.
    context.package_managed = [target = context.install_target] {
      const updater::InstallTarget running = target();
      return updater::is_package_managed(
          QDir(running.folder).filePath(running.executable),
          app::test_hooks::dpkg_info_dir().value_or(QString::fromLatin1(updater::kDpkgInfoDir)));
    };
  }
  // The handlers outlive this function, so each holds a share of the context. Nothing may be moved
  // out of it, as later calls read it again.
  auto c = std::make_shared<const CommandContext>(std::move(context));
  bridge::CallTable table(unknown_command_text());
  table.add(QStringLiteral("open_external_url"),
            [c](const QJsonObject& args, bridge::Completion done) {
              open_external_url(args, c->pool, c->context, std::move(done));
            });
  table.add(QStringLiteral("sync_tray_menu_state"),
            [c](const QJsonObject& args, bridge::Completion done) {
              if (!c->tray) return done(bridge::CallResult::failure(tray::sync_failed_text()));
              // A missing or mistyped argument reads as false or as an empty string. The returned
              // optional holds the failure text, so an empty one means success.
              const auto failed = c->tray->sync_tray_menu_state(
                  args.value(QStringLiteral("isAuthenticated")).toBool(),
                  args.value(QStringLiteral("presencePreference")).toString());
              done(failed ? bridge::CallResult::failure(*failed) : bridge::CallResult::success());
            });
  // Builds a fresh transfer context for each call, so both file commands get the same set of
  // members.
  const auto transfer = [c] {
    return TransferContext{c->pool, c->context, c->save_dialog, c->dev_setting, c->take_staged};
  };
  table.add(QStringLiteral("download_attachment_to_path"),
            [transfer](const QJsonObject& args, bridge::Completion done) {
              download_attachment_to_path(args, transfer(), std::move(done));
            });
  table.add(QStringLiteral("upload_presigned_post"),
            [transfer](const QJsonObject& args, bridge::Completion done) {
              upload_presigned_post(args, transfer(), std::move(done));
            });
  const auto updater = [c] {
    return updater::UpdaterContext{
        c->pool,           c->context, c->emit_event, c->updater_settings,
        c->install_target, c->restart, c->arguments};
  };
  // A package-managed install is asked about first, so it never reaches the network.
  const auto unless_package = [c](bridge::Completion done, auto command) {
    // The check may read files, so it runs on the pool; the continuation returns to the context
    // object's thread, where the command itself starts. Exactly one of the two branches takes the
    // completion: a managed install is refused, otherwise it passes on to the command.
    QtConcurrent::run(&c->pool, c->package_managed)
        .then(&c->context, [done, command](bool managed) mutable {
          if (managed) return done(bridge::CallResult::failure(updater::package_managed_text()));
          command(std::move(done));
        });
  };
  table.add(QStringLiteral("check_for_app_update"),
            [updater, unless_package](const QJsonObject&, bridge::Completion done) {
              // The completion goes through the gate and comes back as `next`, so the update check
              // answers the original call directly.
              unless_package(std::move(done), [updater](bridge::Completion next) {
                updater::check_for_app_update(updater(), std::move(next));
              });
            });
  table.add(QStringLiteral("install_app_update"),
            [updater, unless_package](const QJsonObject&, bridge::Completion done) {
              // The install asks again instead of relying on an earlier update check, since the
              // page can invoke it on its own.
              unless_package(std::move(done), [updater](bridge::Completion next) {
                updater::install_app_update(updater(), std::move(next));
              });
            });
  return table;
}

}  // namespace mirvest::host::commands
