// The folder the game plays in, chosen before anything else starts.
#pragma once
#include <string>

// Makes the game's folder the working directory, so that the game's relative
// paths (the media, Data.dat, block.txt, ScreenShot) all land in it:
// - portable: the current folder holds the game, as a media.K-VA that mounts
//   with the game's key or as a media folder with the game's own files
//   (media/image/logo.png and media/bgm/tam-x04_loop.ogg), and stays the
//   working directory; any other media folder (Debian's /media) is not the
//   game's;
// - installed: otherwise the per-user folder $XDG_DATA_HOME/tessel
//   (~/.local/share/tessel), made on first use with its ScreenShot folder,
//   where media.K-VA is a link to the archive installed beside the program
//   (../share/tessel or ../share/games/tessel), re-pointed at every start.
//   A ScreenShot that cannot be made a folder costs only the screenshots,
//   and a media.K-VA here that does not mount is named: both are reported
//   on stderr and in the error log once in the per-user folder.
// Returns false with a one-line reason, and changes nothing, when neither
// kind of media is found or the per-user folder cannot be made.
bool KitEnterGameFolder(std::string& why);

// Whether KitEnterGameFolder chose the per-user folder (installed) rather
// than the current folder (portable); false before it ran, as for the
// headless runner, which plays in its working folder.
bool KitPlaysInstalled();
