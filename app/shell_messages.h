/*
 * Keeps the program's wording in one place as compile-time strings. Some are passed on as they
 * stand; others are printf formats, whose conversions must agree in number, order and type with
 * the arguments at each call. Some end in their own newline and others leave it to the printing
 * code, so a changed ending alters the output.
 */
#pragma once

// Every text that the window program shows or prints.
namespace shellText {
constexpr const char* kName = "Orbshade";  // window class, title and error caption
constexpr const char* kRegistrationFailed = "Program requires Windows NT!";
constexpr const char* kSceneFailed = "Failure when reading the Scene file";
constexpr const char* kMallocFailed = "malloc failed";
constexpr const char* kTimeFormat = "%d ms";

// The command line.
constexpr const char* kProgram = "orbshade";
#ifdef ORBSHADE_VERSION
// The macro must expand to a string literal, quotes included; a bare 1.2 would not compile.
constexpr const char* kVersion = ORBSHADE_VERSION;
#else
constexpr const char* kVersion = "unknown";
#endif
// Ends in a newline because usageError and --help print it with nothing added.
constexpr const char* kUsage = "usage: orbshade [--watch] [--paused] [SCENE]\n";
constexpr const char* kPausedWithoutScene = "--paused asks for a SCENE";
constexpr const char* kHelp =
    "Opens a window that renders SCENE anew every 16 ms. SCENE is a scene file, or a\n"
    "folder that holds scene.txt (default: scene.txt in the current folder). A SCENE\n"
    "given renders again only when what it shows changes, and shows how many\n"
    "warnings its check finds, and the first (all of them on standard error).\n"
    "  --watch      reload the scene whenever its file is saved; a SCENE that does\n"
    "               not load opens black under its error and loads once saved right\n"
    "  --paused     start with the motion paused (with a SCENE)\n"
    "  --version    print the version\n"
    "  -h, --help   print this help\n"
    "Keys:\n"
    "  Space        pause or resume the motion\n"
    "  R            put the spheres back where the file has them\n"
    "  S            save the frame as orbshade-NNNN.png in the current folder (in the\n"
    "               pictures folder when the current one takes no file)\n"
    "  arrows       pan the view by 16 pixels (with Shift: 128); Home: back\n"
    "  F5           reload the scene\n"
    "  Escape       borderless above all others, and back\n"
    "  Q            quit\n"
    "Exit status: 0 after the window is closed, 1 when the scene does not load\n"
    "(without --watch) or no window can be made, 2 for bad arguments.\n";

// Diagnostics, prefixed with kDiagnosticPrefix on standard error.
constexpr const char* kDiagnosticPrefix = "Orbshade";
// Printed straight to standard error, hence the newline that kNotWatching lacks.
constexpr const char* kWatchFailed = "Orbshade: cannot watch %s: %s\n";

// The overlay, below the frame time.
constexpr const char* kPaused = "paused";
constexpr const char* kThreeSpheresMove = "three spheres move: Space pauses";
constexpr const char* kViewAt = "view at %d, %d";
// Pads to at least four digits: 7 gives orbshade-0007.png, 12345 gives orbshade-12345.png.
constexpr const char* kSnapshotName = "orbshade-%04d.png";
constexpr const char* kSaved = "saved %s";
constexpr const char* kSaveFailed = "Orbshade: cannot save %s: %s";
// Three strings in this order: the folder that refused the file, the reason, the folder tried
// instead.
constexpr const char* kSavingElsewhere = "Orbshade: cannot save in %s: %s; saving in %s";
constexpr const char* kSnapshotNamesTaken =
    "Orbshade: cannot save the frame: every name from %s to %s is taken";
constexpr const char* kNothingToSave = "Orbshade: no frame to save yet";
// No newline: noteWatchState compares the built line with the one it holds, prints it only if it
// differs, and adds the newline then.
constexpr const char* kNotWatching = "Orbshade: not watching %s: %s; retrying";
}  // namespace shellText
