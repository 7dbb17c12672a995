// The window program: `orbshade [--watch] [--paused] [SCENE]`; without
// arguments it reads "scene.txt" from the current directory.

#include "app/main_window.h"

int main(int argc, char** argv) { return shellMain(argc, argv, 1); }
