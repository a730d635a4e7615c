// Test tool for the desktop end-to-end tests: another program holding a key combination, as a
// desktop's own shortcut would. Grabs Alt+Shift+<key> on the root window, says "grabbed", and
// keeps the grab until its standard input closes.
//
//   mirvest_x11_grab_key <keysym name>

#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: mirvest_x11_grab_key <keysym name>\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("mirvest_x11_grab_key: cannot open the display\n", stderr);
    return 1;
  }
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  if (code == 0) {
    std::fputs("mirvest_x11_grab_key: no such key\n", stderr);
    return 1;
  }
  XGrabKey(display, code, Mod1Mask | ShiftMask, DefaultRootWindow(display), True, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  std::puts("grabbed");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  XCloseDisplay(display);
  return 0;
}
