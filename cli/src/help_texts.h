/*
 * Holds what qvr prints as help: one string per command, each with its usage line, options and an
 * example, plus a shared description of the drive option. Several texts describe behaviour
 * implemented in the other files shown here, such as the Rock Ridge default, the volume label and
 * SOURCE_DATE_EPOCH. Those texts and that code have to change together.
 */
#pragma once
// What "qvr COMMAND --help" prints for the commands of this folder: usage,
// options and an example each. docs/qvr.md says the same at more length.

namespace qvr::cli::help {

// The shared -d text names the three ways to give a drive: letter, device node or part of its
// name. It also says the first recorder is taken when none is given.
inline constexpr char kDriveOption[] =
    "  -d, --drive NAME   the drive: its letter (D or D:), its device node (/dev/sr0)\n"
    "                     or part of its name; default: the first recorder\n";

// Here exit status 1 means that no drive was found, not that the command line was wrong.
inline constexpr char kDevices[] =
    "Usage: qvr devices\n"
    "Lists the optical drives as letter, address and name; recorders are marked\n"
    "[recorder]. Device nodes that cannot be opened are listed as \"unusable\" with\n"
    "the reason and the group to join. Without an optical drive the virtual\n"
    "recorder (libwnaspi32.so beside the program) is used.\n"
    "Exit status: 0, or 1 when no drive is found.\n"
    "Example:\n"
    "  qvr devices\n";

// info takes only the drive option and states no exit statuses of its own.
inline constexpr char kInfo[] =
    "Usage: qvr info [-d NAME]\n"
    "Shows the drive, its disc (medium, state, sessions, free and total sectors),\n"
    "its speeds and buffer, and what it can read and write.\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "Example:\n"
    "  qvr info -d D:\n";

// The --rock default described here is what RockRidgeWanted returns when neither flag is given,
// namely the Rock Ridge setting read by ReadDesktopSettings. The label paragraph matches
// NameVolume and AdvanceLabelCounter: the template names the disc, and the counter changes only in
// a configuration file that already exists. The SOURCE_DATE_EPOCH sentence matches
// ReadReproducibility. Exit status 3 separates a disc written without some files from a full
// failure, and 130 marks an abort by Ctrl+C.
inline constexpr char kBurn[] =
    "Usage: qvr burn [-d NAME] [OPTIONS] PATH...\n"
    "Burns files and folders as a data disc (ISO 9660 with Joliet names).\n"
    "Options:\n"
    "  -d, --drive NAME        the drive (letter, device node or part of its name)\n"
    "  --volume-id TEXT        the disc's volume name (default: the configured\n"
    "                          label template; see below)\n"
    "  --no-joliet             ISO 9660 names only (8.3, upper case)\n"
    "  --rock, --no-rock       Rock Ridge entries (POSIX modes, links, long names)\n"
    "                          or none (default: as the desktop program's setting,\n"
    "                          on unless turned off there)\n"
    "  --import-session N|last keep the files of an earlier session visible\n"
    "                          (multisession); a damaged one is refused\n"
    "  --finalize              close the disc: nothing can be added afterwards\n"
    "  --speed X               write speed as a multiple of 1X (0: the maximum)\n"
    "  --test-write            simulate: the laser stays off, the disc is not changed\n"
    "  --verify                compare every file with the disc afterwards\n"
    "  --overburn              write even when the compilation exceeds the free space\n"
    "Without --volume-id the data label template of the desktop program's\n"
    "settings names the disc; its counter <#increment> goes up by one after\n"
    "every burn that wrote a disc (not after a test write), in an existing\n"
    "QUORVELLA.CFG only. With SOURCE_DATE_EPOCH set the burn is laid out\n"
    "reproducibly, as qvr build-iso does it.\n"
    "The drive is held exclusively while it burns and verifies (as burn-image,\n"
    "erase and verify hold it): one another program holds, or whose disc is\n"
    "mounted, is refused with the node or the mount point named.\n"
    "Progress shows the phase (writing, closing the session, finalizing,\n"
    "verifying), the percentage and the time left. Ctrl+C aborts and says what\n"
    "state the disc is left in. Files that cannot be read (permission denied,\n"
    "gone, an input/output error) are left out before anything is written; a\n"
    "file that fails once writing has begun keeps its place but not its data.\n"
    "Both are listed with the reason. A drive's error says what happened and\n"
    "what to do, with the raw sense code.\n"
    "Exit status: 0 on success, 1 on failure, 2 for wrong usage, 3 when the\n"
    "disc was written without some files (listed), 130 after Ctrl+C.\n"
    "Example:\n"
    "  qvr burn --volume-id PHOTOS --verify ~/Pictures/2026\n";

// Only speed, test write and --raw apply here. There is no label, Rock Ridge or session choice,
// because the image already holds its file system. Empty and non-image files need --raw.
inline constexpr char kBurnImage[] =
    "Usage: qvr burn-image [-d NAME] [--speed X] [--test-write] [--raw] FILE\n"
    "Burns an ISO 9660 or UDF image file from sector 0 of the disc.\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "  --speed X          write speed as a multiple of 1X (0: the maximum)\n"
    "  --test-write       simulate: the disc is not changed\n"
    "  --raw              burn a file that is not an ISO 9660 or UDF image as it is\n"
    "Empty files and files that are not images (a WAV file, say) are refused\n"
    "unless --raw is given. Exit status: 0 on success, 1 on failure, 2 for\n"
    "wrong usage, 130 after Ctrl+C.\n"
    "Example:\n"
    "  qvr burn-image -d /dev/sr0 debian-12.iso\n";

// Names the rewritable media erase accepts. The quick erase is the default and --full has to be
// asked for.
inline constexpr char kErase[] =
    "Usage: qvr erase [-d NAME] [--full]\n"
    "Erases a rewritable disc (CD-RW, DVD-RW, DVD+RW, DVD-RAM, BD-RE).\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "  --full             erase every sector (slow); default: a quick erase\n"
    "Example:\n"
    "  qvr erase -d D --full\n";

// Reads the md5sum-format list that build-iso writes with --md5-list, so the two descriptions of
// that format must stay alike.
inline constexpr char kVerify[] =
    "Usage: qvr verify [-d NAME] --md5-list FILE\n"
    "Reads every file listed in FILE (md5sum format, as written by\n"
    "qvr build-iso --md5-list) from the disc and compares its MD5 digest.\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "  --md5-list FILE    the digests to check against\n"
    "Exit status: 0 when every file matches, 1 when one differs or is missing.\n"
    "Example:\n"
    "  qvr verify -d D --md5-list backup.md5\n";

// eject takes only the drive option, like its counterpart load below.
inline constexpr char kEject[] =
    "Usage: qvr eject [-d NAME]\n"
    "Opens the drive's tray.\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "Example:\n"
    "  qvr eject -d D\n";

// load closes the tray that eject opens and takes the same single option.
inline constexpr char kLoad[] =
    "Usage: qvr load [-d NAME]\n"
    "Closes the drive's tray.\n"
    "Options:\n"
    "  -d, --drive NAME   the drive (letter, device node or part of its name)\n"
    "Example:\n"
    "  qvr load -d D\n";

// Unlike burn, build-iso expands the label template but never advances its counter. --reproducible
// turns reproducibility on even without SOURCE_DATE_EPOCH, as the requested flag of
// ReadReproducibility does. The --rock default is again the one RockRidgeWanted gives. Unreadable
// files are listed even with --quiet, and exit status 3 reports them.
inline constexpr char kBuildIso[] =
    "Usage: qvr build-iso -o FILE [OPTIONS] PATH...\n"
    "Builds an image file from files and folders, as a data burn would write it.\n"
    "Options:\n"
    "  -o, --output FILE  the image; an existing file is replaced only once the new\n"
    "                     image is complete (a failed build leaves it as it was)\n"
    "  --volume-id TEXT   the volume name (default: the configured label template)\n"
    "  --no-joliet        ISO 9660 names only\n"
    "  --iso9660-1999     long ISO 9660:1999 names in the primary tree\n"
    "  --udf              add a UDF 1.50 file system (files of 4 GiB and more)\n"
    "  --boot FILE        a bootable El Torito image (2048, 1228800, 1474560 or\n"
    "                     2949120 bytes)\n"
    "  --cache-mb N       read-ahead cache, 1 to 625 MiB (default 32)\n"
    "  --rock, --no-rock  Rock Ridge entries (POSIX modes, links, long names) or none\n"
    "                     (default: as the desktop program's setting, on unless\n"
    "                     turned off there)\n"
    "  --reproducible     the same files give the same image bytes\n"
    "  --md5-list FILE    the files' MD5 digests, taken while writing, in md5sum format\n"
    "  -q, --quiet        no progress and no notes\n"
    "Links that lead back into a folder on the path are skipped with a note, and\n"
    "so is the output file when it lies among the sources. A source that changes\n"
    "while the image is built ends the build with an error naming it. Files that\n"
    "cannot be read (permission denied, gone, an input/output error) are left\n"
    "out and listed with the reason, even with --quiet.\n"
    "Exit status: 0 on success, 1 on failure, 2 for wrong usage, 3 when the\n"
    "image was written without some files (listed).\n"
    "Without --volume-id the data label template of the desktop program's\n"
    "settings names the volume (its counter is not advanced). With\n"
    "SOURCE_DATE_EPOCH set (or --reproducible) the same files give the same\n"
    "image bytes, the name's date tags included.\n"
    "Example:\n"
    "  qvr build-iso -o backup.iso --volume-id BACKUP --udf ~/Documents\n";

// Lists the vdrive subcommands in aligned columns. DRIVE takes a number or a letter wherever it
// appears, and the fault rules at the end are the short form of those in docs/qvr.md.
inline constexpr char kVdrive[] =
    "Usage: qvr vdrive COMMAND\n"
    "  list                                   the virtual drives\n"
    "  insert DRIVE MEDIUM [--image FILE.iso] a blank cd-r, cd-rw, dvd-r, dvd-rw, dvd+r, dvd+rw,\n"
    "                                         dvd+r-dl, dvd-ram, bd-r, bd-re; cd-rom, dvd-rom or\n"
    "                                         bd-rom pressed from an image\n"
    "  eject DRIVE                            take the disc out\n"
    "  status DRIVE                           medium, state, sessions and tracks\n"
    "  export-iso DRIVE [--session N] FILE    user data through the end of the last (or Nth) session\n"
    "  export-cue DRIVE FILE.cue              an audio or mixed CD as BIN/CUE\n"
    "  fault DRIVE RULE...|clear|list         inject faults (the rules: docs/qvr.md, \"Fault rules\")\n"
    "  trace DRIVE [--clear]                  the commands the drive received\n"
    "  time-scale FACTOR                      scale the duration of long operations\n"
    "DRIVE is the drive's number (0 for the first) or its letter.\n"
    "Fault rules: fail OP[,OP]|* [nth=N] [times=K] sense=K/AA/QQ; busy N; notready MS;\n"
    "longwrite MS; write-error LBA [sense=K/AA/QQ]; cue-refuse [sense=K/AA/QQ];\n"
    "remove [after=N]; unformat.\n"
    "Example:\n"
    "  qvr vdrive insert 0 cd-rw && qvr vdrive fault 0 write-error 5000 && qvr burn ~/tree\n";

}  // namespace qvr::cli::help
