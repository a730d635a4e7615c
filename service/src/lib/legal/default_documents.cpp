// The agreements of a fresh local service. Their wording is the service's own; a database
// keeps whatever version it was given later through the admin call.
#include <QJsonDocument>

#include "legal/legal_catalog.h"

namespace mirvest::service::legal {
namespace {

// Turns the JSON text of one document into its section list. Nothing reports a mistake: if the
// text does not parse, or its outermost value is not an array, the result is an empty list and the
// document is installed without sections. After changing a text below, check that its sections
// still appear.
QJsonArray sections_from(const char* json) {
  // QByteArray measures the text up to its terminating zero, and the JSON parser expects UTF-8.
  return QJsonDocument::fromJson(QByteArray(json)).array();
}

}  // namespace

// The order of this list is the order shown: install_defaults numbers the entries from 0, so the
// terms get 0 and the storage notice 3, and documents() sorts by that number. The slug identifies
// a document. Changed wording under a slug that a database already holds does not reach that
// database, because the install leaves existing rows alone; a renamed slug is added beside the old
// one.
QList<LegalDocument> default_documents() {
  // The values follow the field order of LegalDocument, and the first six are all strings, so two
  // swapped ones still compile. The second value is the version an acceptance must match exactly,
  // while the written date is only shown; change them together. The flag before the sections makes
  // a document required for registration: it is false for the storage notice, which
  // covers_required therefore skips.
  return {
      {
          "terms-of-service",
          "2025-03-01",
          "Terms of Service",
          "The rules for using Mirvest: your account, your content and how we run the service.",
          "Agreement",
          "March 1, 2025",
          true,
          sections_from(R"json([
            {"title": "Your account",
             "paragraphs": [
               "You need an account to use Mirvest. Keep your password to yourself; you are responsible for what happens under your account.",
               "You must be old enough to consent to the processing of your data where you live."
             ]},
            {"title": "Your content",
             "paragraphs": [
               "What you post stays yours. You allow Mirvest to store and show it to the people you share it with, so the service can work."
             ],
             "bullets": [
               "Do not post what you have no right to share.",
               "Do not use the service to harm others or the service itself."
             ]},
            {"title": "Ending the agreement",
             "paragraphs": [
               "You may stop using Mirvest at any time. We may restrict an account that breaks these terms, across the platform if needed."
             ]}
          ])json"),
      },
      {
          "privacy-policy",
          "2025-03-01",
          "Privacy Policy",
          "What Mirvest stores about you, why, and what you can ask of us.",
          "Privacy",
          "March 1, 2025",
          true,
          sections_from(R"json([
            {"title": "What we store",
             "bullets": [
               "Your account details: user name, display name, e-mail address and a hash of your password.",
               "What you post: messages, attachments and reactions.",
               "Technical records needed to keep you signed in."
             ]},
            {"title": "Why we store it",
             "paragraphs": [
               "Only to run the service: to show your messages to the people you talk to and to keep your account safe."
             ]},
            {"title": "Your choices",
             "paragraphs": [
               "You can change your profile at any time and ask for a copy or the removal of your data."
             ]}
          ])json"),
      },
      {
          "community-guidelines",
          "2025-03-01",
          "Community Guidelines",
          "How we treat each other in servers, conversations and voice rooms.",
          "Community",
          "March 1, 2025",
          true,
          sections_from(R"json([
            {"title": "Be respectful",
             "bullets": [
               "No harassment, threats or hate.",
               "No spam or unwanted advertising.",
               "Respect the rules each server sets for itself."
             ]},
            {"title": "Keep it safe",
             "paragraphs": [
               "Report what breaks these guidelines. Moderators of a server and the platform may remove content and restrict accounts."
             ]}
          ])json"),
      },
      {
          "cookie-notice",
          "2025-03-01",
          "Storage Notice",
          "What the application keeps on your device.",
          "Notice",
          "March 1, 2025",
          false,
          sections_from(R"json([
            {"title": "On your device",
             "paragraphs": [
               "The application keeps your session and your settings on your device so that you stay signed in between starts."
             ]}
          ])json"),
      },
  };
}

}  // namespace mirvest::service::legal
