// Temporary application folders for tests that start the transcoder.
#pragma once

#include <string>

class TempDir;

// Creates "<tmp>/app/" holding "wmaspi.dll", a link to `transcoderPath`
// (the stand-in or the system's ffmpeg), and an empty "Profiles" folder.
// Returns the folder's path with its trailing "/". A stand-in script for
// this folder goes to the returned path + kStandinScriptName.
std::string MakeAppDir(const TempDir& tmp, const std::string& transcoderPath);
