/*
 * Runs the application on the embedded assets and exits with its result.
 */
#include "app/application.h"
#include "assets/embedded_asset.h"

int main(int argc, char** argv) {
  return mirvest::host::app::run(argc, argv, mirvest::host::assets::embedded_assets());
}
