// The game's side of its browser page (web/page.js): what the page calls in
// the game and what the game tells the page.
#pragma once

// Tells the page about every frame body; the page counts them (tests, the
// time from the click to the first frame).
void WatchFramesForPage();
// Tells the page that the game has ended (Escape held, or the start was
// refused) with the status GameMain returned.
void TellPageGameEnded(int status);
