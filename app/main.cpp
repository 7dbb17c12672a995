// The window program: takes no arguments and reads "scene.txt" from the current
// directory.

#include "app/main_window.h"

int main() { return runShell(1); }
