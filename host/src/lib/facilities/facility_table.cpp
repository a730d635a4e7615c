/*
 * Builds the lookup from a call name to the code that serves it, turning JSON arguments into typed
 * calls and results back into a CallResult. Handlers come in two shapes: those registered through
 * the local add return their result directly, while the ones given to table.add receive the
 * completion and may pass it on to be called later. Both kinds share one immutable context. Where
 * a handler validates arguments, malformed input is answered with a failure before the facility
 * behind it is touched.
 */
#include "facilities/facility_table.h"

#include <QJsonArray>
#include <memory>
#include <optional>

namespace mirvest::host::facilities {

QString unknown_facility_text() { return QStringLiteral("Bilinmeyen işlem."); }
QString invalid_event_text() { return QStringLiteral("Geçersiz olay adı."); }

bridge::CallTable make_facility_table(FacilityContext context) {
  using bridge::CallResult;
  // The handlers stay in the returned table after this function ends, so each holds a share of a
  // single context instead of a pointer to the parameter. The const covers the context's own
  // fields only: its reference members still allow changing calls such as toggle_maximize.
  auto shared = std::make_shared<const FacilityContext>(std::move(context));
  bridge::CallTable table(unknown_facility_text());

  // Every facility answers at once, on the calling (main) thread.
  using Answer = std::function<CallResult(const FacilityContext&, const QJsonObject&)>;
  // The reference to table is used only while the table is being built. The stored handler
  // captures just shared and answer, so it stays valid when the table is returned.
  const auto add = [&table, shared](const char* name, Answer answer) {
    table.add(QString::fromLatin1(name), [shared, answer = std::move(answer)](
                                             const QJsonObject& args, bridge::Completion done) {
      done(answer(*shared, args));
    });
  };
  // The operations return nothing, so success here means the request was issued, not that the
  // window has already changed state.
  const auto window_action = [&add](const char* name, void (WindowOps::*operation)()) {
    add(name, [operation](const FacilityContext& c, const QJsonObject&) {
      (c.window.*operation)();
      return CallResult::success();
    });
  };

  add("window.isMaximized", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(c.window.is_maximized());
  });
  add("window.isMinimized", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(c.window.is_minimized());
  });
  add("window.isFocused", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(c.window.is_focused());
  });
  add("window.isVisible", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(c.window.is_visible());
  });
  window_action("window.toggleMaximize", &WindowOps::toggle_maximize);
  window_action("window.minimize", &WindowOps::minimize);
  window_action("window.unminimize", &WindowOps::unminimize);
  window_action("window.show", &WindowOps::show_window);
  window_action("window.setFocus", &WindowOps::set_focus);
  window_action("window.close", &WindowOps::request_close);
  window_action("window.startDragging", &WindowOps::start_dragging);
  window_action("window.requestUserAttention", &WindowOps::request_user_attention);

  add("autostart.isEnabled", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(c.autostart.is_enabled());
  });
  add("autostart.enable", [](const FacilityContext& c, const QJsonObject&) {
    return c.autostart.enable() ? CallResult::success()
                                : CallResult::failure(autostart_enable_failed_text());
  });
  add("autostart.disable", [](const FacilityContext& c, const QJsonObject&) {
    return c.autostart.disable() ? CallResult::success()
                                 : CallResult::failure(autostart_disable_failed_text());
  });

  // The list is read from the fixed context and not consumed, so repeated calls give the same
  // start links.
  add("deepLink.getCurrent", [](const FacilityContext& c, const QJsonObject&) {
    return CallResult::success(QJsonArray::fromStringList(c.start_urls));
  });

  add("event.emit", [](const FacilityContext& c, const QJsonObject& args) {
    // A missing or non-string name becomes an empty string here, so the one check below rejects
    // both. The payload is optional: when absent, emit_event receives an undefined QJsonValue.
    const QString name = args.value(QStringLiteral("event")).toString();
    if (name.isEmpty()) return CallResult::failure(invalid_event_text());
    c.emit_event(name, args.value(QStringLiteral("payload")));
    return CallResult::success();
  });

  // These answer when the keyring has; everything else above answers at once.
  table.add(QStringLiteral("secrets.read"), [shared](const QJsonObject&, bridge::Completion done) {
    shared->secrets.read(std::move(done));
  });
  table.add(QStringLiteral("secrets.write"),
            [shared](const QJsonObject& args, bridge::Completion done) {
              // Both members must be present, but null is accepted and counts as an empty token. A
              // lone accessToken is refused here, while {accessToken: "a", refreshToken: null}
              // goes on to be written.
              const auto tokens = tokens_from_arguments(args);
              if (!tokens) {
                done(CallResult::failure(invalid_session_tokens_text()));
                return;
              }
              shared->secrets.write(*tokens, std::move(done));
            });
  table.add(QStringLiteral("secrets.clear"), [shared](const QJsonObject&, bridge::Completion done) {
    shared->secrets.clear(std::move(done));
  });
  // Notifications ask the desktop's notification service, so they answer when it has.
  table.add(QStringLiteral("notification.isPermissionGranted"),
            [shared](const QJsonObject&, bridge::Completion done) {
              // The completion is captured by copy because the answer may arrive after this
              // handler has returned.
              shared->notifications.query_permission(
                  [done](bool granted) { done(CallResult::success(granted)); });
            });
  // Nothing to ask the user on this desktop: the service either takes notifications or is absent.
  table.add(QStringLiteral("notification.requestPermission"), [shared](const QJsonObject&,
                                                                       bridge::Completion done) {
    shared->notifications.query_permission([done](bool granted) {
      // Same query as isPermissionGranted, but the page gets a word here and a boolean there.
      done(CallResult::success(granted ? QStringLiteral("granted") : QStringLiteral("denied")));
    });
  });
  add("notification.registerActionTypes", [](const FacilityContext& c, const QJsonObject& args) {
    const auto types = action_types_from(args);
    if (!types) return CallResult::failure(invalid_notification_text());
    c.notifications.register_action_types(*types);
    return CallResult::success();
  });
  table.add(QStringLiteral("notification.show"),
            [shared](const QJsonObject& args, bridge::Completion done) {
              const auto request = notification_request_from(args);
              if (!request) {
                done(CallResult::failure(invalid_notification_text()));
                return;
              }
              // show reports through a text in which empty means success, so the text is
              // translated into a CallResult here.
              shared->notifications.show(*request, [done](const QString& error) {
                done(error.isEmpty() ? CallResult::success() : CallResult::failure(error));
              });
            });
  // Accepts the whole list or nothing: ["Alt+V", 5] gives nullopt, and so does a missing or
  // non-array member. An empty array is valid and yields an empty list. Only the JSON types are
  // checked; whether an entry is a usable accelerator is decided in register_shortcuts.
  const auto shortcut_list = [](const QJsonObject& args) -> std::optional<QStringList> {
    const QJsonValue list = args.value(QStringLiteral("shortcuts"));
    if (!list.isArray()) return std::nullopt;
    QStringList shortcuts;
    for (const QJsonValue& entry : list.toArray()) {
      if (!entry.isString()) return std::nullopt;
      shortcuts << entry.toString();
    }
    return shortcuts;
  };
  add("shortcut.register", [shortcut_list](const FacilityContext& c, const QJsonObject& args) {
    const auto shortcuts = shortcut_list(args);
    if (!shortcuts) return CallResult::failure(shortcut_invalid_text());
    const QString error = c.shortcuts.register_shortcuts(*shortcuts);
    return error.isEmpty() ? CallResult::success() : CallResult::failure(error);
  });
  add("shortcut.unregister", [shortcut_list](const FacilityContext& c, const QJsonObject& args) {
    const auto shortcuts = shortcut_list(args);
    if (!shortcuts) return CallResult::failure(shortcut_invalid_text());
    // No result to pass on: once the list is well formed the call succeeds, even for shortcuts
    // that were not registered.
    c.shortcuts.unregister_shortcuts(*shortcuts);
    return CallResult::success();
  });
  return table;
}

}  // namespace mirvest::host::facilities
