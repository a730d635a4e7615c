#include "web/guarded_page.h"

#include "web/origin.h"

namespace mirvest::host::web {

GuardedPage::GuardedPage(QWebEngineProfile* profile, QUrl allowed_origin, QObject* parent)
    : QWebEnginePage(profile, parent), allowed_origin_(std::move(allowed_origin)) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          &GuardedPage::on_permission_request);
}

bool GuardedPage::is_granted_feature(Feature feature) {
  switch (feature) {
    case MediaAudioCapture:
    case MediaVideoCapture:
    case MediaAudioVideoCapture:
    case DesktopVideoCapture:
    case DesktopAudioVideoCapture:
    case Notifications:
      return true;
    default:
      return false;
  }
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  // Outside links go through open_external_url; a dropped file would replace the interface.
  return same_origin(url, allowed_origin_);
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return nullptr; }

void GuardedPage::on_permission_request(const QUrl& security_origin, Feature feature) {
  const bool grant = is_granted_feature(feature) && same_origin(security_origin, allowed_origin_);
  // Every request gets an answer: an unanswered one leaves getUserMedia pending for ever.
  setFeaturePermission(security_origin, feature,
                       grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace mirvest::host::web
