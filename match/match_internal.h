// Helpers shared by the match modules; not part of the match's interface.
#pragma once
#include <cstdio>

// Pieces of UpdatePlay, in the order it runs them.
int RunEndTestAndRollUp();     // 1 when the match is over
void MovePaddles();
void MoveBall();
void ServeBall();
void RefreshBoxes();
void ReturnOffPaddles();
void ScanBlockHits();          // block hits, reflection and the all_cleared test

// Random velocity components for ball speed s = SaveData.speed.
float PositiveComponent();     // 1 .. s
float NegativeComponent();     // -s .. -1
float FreeHorizontalComponent();   // -s .. s, never 0
float RandomSignSpeed();       // +s or -s
int BallSpeed();

// A miss by `side`: its combo resets, the other side's is raised to at least 1.
void ApplyMissRule(int side);

// Whether a cell holds a picture cut at an earlier set-up; a handle that was
// never cut must not be released (the number may belong to another image).
extern bool cell_image_held[10][10];

// block.txt: the layout the game writes when the file is missing.
extern const char DefaultBlockLayout[];
// Reads up to 100 integers from `text_file` into the grid's values, row by
// row; returns how many numbers were read (a number too large for an int
// counts and leaves its cell empty).
int ReadBlockLayout(std::FILE* text_file);
