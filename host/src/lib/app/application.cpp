#include "app/application.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "app/environment.h"
#include "app/heap_trim.h"
#include "app/identity.h"
#include "app/launch_options.h"
#include "app/signal_quit.h"
#include "app/test_hooks.h"
#include "assets/asset_store.h"
#include "bridge/host_object.h"
#include "bridge/page_bridge.h"
#include "commands/command_table.h"
#include "commands/file_staging.h"
#include "commands/http_client.h"
#include "facilities/autostart.h"
#include "facilities/facility_table.h"
#include "facilities/secret_store.h"
#include "facilities/single_instance.h"
#include "facilities/url_scheme_registration.h"
#include "tray/tray.h"
#include "updater/package_install.h"
#include "updater/updater.h"
#include "web/app_scheme.h"
#include "web/content_policy.h"
#include "web/guarded_page.h"
#include "web/origin.h"
#include "window/main_window.h"

namespace mirvest::host::app {
namespace {

// The window (and later tray) icon: the interface's PNG icons, at every size it ships.
QIcon icon_from_assets(const assets::AssetStore& store) {
  QIcon icon;
  for (const char* path : {"/icons/icon-32.png", "/icons/icon-128.png", "/icons/icon-256.png"}) {
    const auto response = store.serve(QString::fromLatin1(path));
    QPixmap pixmap;
    if (response.status == 200 && pixmap.loadFromData(response.body, "PNG")) icon.addPixmap(pixmap);
  }
  return icon;
}

constexpr char kProfileName[] = "mirvest";

void configure_profile(QWebEngineProfile& profile) {
  QWebEngineSettings& settings = *profile.settings();
  // The app scheme is local; its page still talks to the service.
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  // Voice sounds play when someone joins, not only after a click.
  settings.setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings.setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
}

// Everything that lives as long as the window. Members are declared in the order they depend
// on each other, so they are destroyed in the safe order: the view before its page, the page
// before its profile, the profile before the scheme handler it uses.
// Set by a successful update install; the program that replaces this process once it has shut
// down in order.
std::optional<updater::RestartRequest> pending_restart;

class Host {
 public:
  Host(const LaunchOptions& options, const QUrl& page_url, assets::AssetTable assets,
       const QString& policy, commands::FileStaging& staging)
      : store_(assets, policy),
        scheme_handler_(store_),
        profile_(std::make_unique<QWebEngineProfile>(QString::fromLatin1(kProfileName))),
        autostart_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                   QCoreApplication::applicationFilePath()),
        options_(options),
        page_url_(page_url),
        staging_(staging) {}

  // Empty when the host runs; else why it cannot.
  std::optional<QString> start() {
    // Listening before the slow web-engine start keeps the window in which a second start could
    // miss this process short; its messages wait for the event loop, by which time all is wired.
    if (!instance_server_.listen(facilities::single_instance_socket_path())) {
      qWarning("[host] no single-instance socket; a second start opens a second window");
    }
    // The URL scheme is registered at every start (the program may have moved). Launch at login
    // is written only when the interface asks for it. A package's own desktop entry already
    // handles the scheme, and a user entry of the same name (hidden from menus) would hide the
    // package's from the application menu. Off this thread: that question reads dpkg's lists.
    QThreadPool::globalInstance()->start(
        [program = QCoreApplication::applicationFilePath(),
         data_dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
         config_dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
         dpkg_info =
             test_hooks::dpkg_info_dir().value_or(QString::fromLatin1(updater::kDpkgInfoDir))] {
          if (updater::is_package_managed(program, dpkg_info)) return;
          if (!facilities::register_url_scheme(data_dir, config_dir, program)) {
            qWarning("[host] could not register the mirvest: URL scheme");
          }
        });

    // The stored session is the first thing the page asks for; the keyring answers meanwhile.
    secrets_.read_ahead();
    configure_profile(*profile_);
    profile_->installUrlSchemeHandler(web::kAppScheme, &scheme_handler_);
    page_ = std::make_unique<web::GuardedPage>(profile_.get(), page_url_);
    window_ = std::make_unique<window::MainWindow>(*page_);
    const QIcon icon = icon_from_assets(store_);
    QApplication::setWindowIcon(icon);

    const auto emit_event = [this](const QString& name, const QJsonValue& payload) {
      if (host_object_) host_object_->emit_event(name, payload);
    };
    tray_ = std::make_unique<tray::Tray>(emit_event, [] { QCoreApplication::exit(0); });
    if (auto failed = tray::setup_tray(*tray_, icon, product_name())) return failed;

    commands::SaveDialog save_dialog = test_hooks::save_dialog();
    if (!save_dialog) {
      save_dialog = commands::native_save_dialog([this] { return window_.get(); });
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    commands_ = std::make_unique<bridge::CallTable>(commands::make_command_table({
        workers_,
        reply_context_,
        tray_.get(),
        save_dialog,
        commands::local_self_signed_setting(),
        [this](const QString& id) { return staging_.take(id); },
        emit_event,
        updater::configured_updater_settings,
        updater::running_install_target,
        [](const updater::RestartRequest& request) {
          pending_restart = request;
          QCoreApplication::exit(0);
        },
        arguments,
    }));
    facilities_ = std::make_unique<bridge::CallTable>(facilities::make_facility_table({
        *window_,
        autostart_,
        options_.deep_links,
        [this](const QString& name, const QJsonValue& payload) {
          host_object_->emit_event(name, payload);
        },
        secrets_,
        notifications_,
        *shortcuts_,
    }));
    // The running version, for the interface's settings and for telling versions apart.
    facilities_->add(QStringLiteral("app.version"),
                     [](const QJsonObject&, bridge::Completion done) {
                       done(bridge::CallResult::success(version()));
                     });
    facilities_->add(QStringLiteral("files.stagingUrl"),
                     [this](const QJsonObject&, bridge::Completion done) {
                       const QString url = staging_.upload_url();
                       done(bridge::CallResult::success(url.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                      : QJsonValue(url)));
                     });
#ifdef MIRVEST_TEST_HOOKS
    if (test_hooks::tray_facilities_enabled()) add_test_hooks(*facilities_);
#endif
    host_object_ = std::make_unique<bridge::HostObject>(*commands_, *facilities_);
    channel_ = bridge::attach_bridge(*page_, *host_object_);

    QObject::connect(window_.get(), &window::MainWindow::state_changed, host_object_.get(),
                     [this](bool maximized, bool minimized) {
                       host_object_->emit_event(
                           QStringLiteral("window://resized"),
                           QJsonObject{{QStringLiteral("maximized"), maximized},
                                       {QStringLiteral("minimized"), minimized}});
                     });
    QObject::connect(window_.get(), &window::MainWindow::focus_changed, host_object_.get(),
                     [this](bool focused) {
                       host_object_->emit_event(QStringLiteral("window://focus"),
                                                QJsonObject{{QStringLiteral("focused"), focused}});
                     });

    // A click on one of our notifications: the window comes forward before the page opens the
    // target, so the user lands on it.
    QObject::connect(&notifications_, &facilities::DesktopNotifications::action_invoked,
                     host_object_.get(),
                     [this](const QString& type, const QString& action, const QJsonObject& extra) {
                       window::show_main_window();
                       if (!window_->isActiveWindow()) window_->request_user_attention();
                       host_object_->emit_event(QStringLiteral("notification://action"),
                                                QJsonObject{{QStringLiteral("actionTypeId"), type},
                                                            {QStringLiteral("actionId"), action},
                                                            {QStringLiteral("extra"), extra}});
                     });

    QObject::connect(
        shortcuts_.get(), &facilities::GlobalShortcuts::triggered, host_object_.get(),
        [this](const QString& shortcut, bool pressed) {
          host_object_->emit_event(
              QStringLiteral("shortcut://event"),
              QJsonObject{{QStringLiteral("shortcut"), shortcut},
                          {QStringLiteral("state"),
                           pressed ? QStringLiteral("Pressed") : QStringLiteral("Released")}});
        });

    QObject::connect(&instance_server_, &facilities::SingleInstanceServer::activated,
                     host_object_.get(), [this](const QStringList& urls, bool show) {
                       if (!urls.isEmpty()) {
                         host_object_->emit_event(QStringLiteral("deep-link://new-url"),
                                                  QJsonArray::fromStringList(urls));
                       }
                       if (show) window::show_main_window();
                     });

    trim_heap_after_first_load(*page_, 3000);
    page_->load(page_url_);
    // Started as a login item: the window exists and loads, but the user does not see it.
    if (!options_.hidden) window_->show();
    return std::nullopt;
  }

 private:
#ifdef MIRVEST_TEST_HOOKS
  // The tray menu as the user would see it, and its items and icon as if clicked: the desktop
  // tests read and drive the tray through these rather than through a tray program.
  void add_test_hooks(bridge::CallTable& table) {
    table.add(QStringLiteral("test.trayMenu"), [this](const QJsonObject&, bridge::Completion done) {
      done(bridge::CallResult::success(tray_->snapshot()));
    });
    table.add(QStringLiteral("test.trayMenuItem"),
              [this](const QJsonObject& args, bridge::Completion done) {
                tray_->on_menu_item(args.value(QStringLiteral("id")).toString());
                done(bridge::CallResult::success());
              });
    table.add(QStringLiteral("test.trayClick"),
              [this](const QJsonObject&, bridge::Completion done) {
                tray_->on_primary_click();
                done(bridge::CallResult::success());
              });
  }
#endif

  assets::AssetStore store_;
  web::AppSchemeHandler scheme_handler_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<web::GuardedPage> page_;
  QThreadPool workers_;  // blocking work of the commands
  QObject reply_context_;
  facilities::Autostart autostart_;
  facilities::SecretStore secrets_{bundle_id()};  // service name: the bundle id
  std::unique_ptr<facilities::GlobalShortcuts> shortcuts_ = facilities::make_global_shortcuts();
  facilities::DesktopNotifications notifications_{QDBusConnection::sessionBus(), product_name(),
                                                  bundle_id()};
  std::unique_ptr<window::MainWindow> window_;
  std::unique_ptr<tray::Tray> tray_;
  std::unique_ptr<bridge::CallTable> commands_;
  std::unique_ptr<bridge::CallTable> facilities_;
  std::unique_ptr<bridge::HostObject> host_object_;
  std::unique_ptr<QWebChannel> channel_;
  facilities::SingleInstanceServer instance_server_;
  LaunchOptions options_;
  QUrl page_url_;
  commands::FileStaging& staging_;
};

struct DevelopmentUrl {
  QUrl url;  // empty when neither --dev-url nor MIRVEST_DEV_URL is given
  bool invalid = false;
};

DevelopmentUrl development_url(const LaunchOptions& options) {
  const QString text =
      options.dev_url.isEmpty() ? qEnvironmentVariable("MIRVEST_DEV_URL") : options.dev_url;
  if (text.isEmpty()) return {};
  const QUrl url(text, QUrl::StrictMode);
  const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
  if (!web || web::origin_of(url).isEmpty()) return {{}, true};
  return {url, false};
}

// Replaces this process with the installed new version, with the same arguments. Only returns
// when that program cannot be started.
int exec_restart(const updater::RestartRequest& request) {
  std::vector<QByteArray> storage;
  storage.push_back(QFile::encodeName(request.program));
  for (const QString& argument : request.arguments) storage.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& item : storage) argv.push_back(item.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::fprintf(stderr, "mirvest: cannot start the updated program %s\n", argv[0]);
  return 1;
}

int run_application(int argc, char** argv, assets::AssetTable assets, const LaunchOptions& options,
                    const web::ServiceOrigins& origins, const DevelopmentUrl& dev);

}  // namespace

int run(int argc, char** argv, assets::AssetTable assets) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const LaunchOptions options = scan_arguments(arguments);
  const web::ServiceOrigins origins = configured_service_origins();

  if (options.print_csp_invalid) {
    std::fputs("mirvest: --print-csp takes production or development\n", stderr);
    return 2;
  }
  if (options.print_csp) {
    std::puts(web::content_security_policy(*options.print_csp, origins).toUtf8().constData());
    return 0;
  }
  const DevelopmentUrl dev = development_url(options);
  if (dev.invalid) {
    std::fputs("mirvest: the development URL must be an http or https address\n", stderr);
    return 2;
  }

  const int code = run_application(argc, argv, assets, options, origins, dev);
  // Everything Qt owns is gone by now (the web engine's processes, the instance socket), so
  // the new version starts as a first instance.
  if (code == 0 && pending_restart) return exec_restart(*pending_restart);
  return code;
}

namespace {

int run_application(int argc, char** argv, assets::AssetTable assets, const LaunchOptions& options,
                    const web::ServiceOrigins& origins, const DevelopmentUrl& dev) {
  keep_large_blocks_apart();
  prepare_web_engine_environment();
  web::register_app_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setApplicationName(bundle_id());
  QCoreApplication::setApplicationVersion(version());
  QGuiApplication::setApplicationDisplayName(product_name());
  QGuiApplication::setDesktopFileName(bundle_id());
  QApplication qt_app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  // A login item started while the program already runs leaves the window as it is; a start by
  // the user or by a link brings it up.
  const bool show_running = !options.hidden || !options.deep_links.isEmpty();
  if (facilities::hand_off_to_running_instance(facilities::single_instance_socket_path(),
                                               options.deep_links, show_running)) {
    return 0;
  }

  const QUrl page_url = dev.url.isEmpty() ? web::app_url() : dev.url;
  // Listening before the policy is written: its address is one of the page's connect sources.
  commands::FileStaging staging(web::origin_of(page_url));
  web::ServiceOrigins page_origins = origins;
  if (staging.listen()) {
    page_origins.bridge << staging.origin();
  } else {
    qWarning("[host] no loopback file staging; uploads travel over the bridge");
  }
  Host host(options, page_url, assets,
            web::content_security_policy(web::PolicyMode::production, page_origins), staging);
  if (const auto failed = host.start()) {
    std::fprintf(stderr, "mirvest: the tray could not be created: %s\n", qUtf8Printable(*failed));
    return 1;
  }
  // Installed after the web engine has started, so its own set-up cannot replace them.
  SignalQuit signal_quit;
  return QApplication::exec();
}

}  // namespace

}  // namespace mirvest::host::app
