// One clip encoding per accepted input extension, in the containers and
// codecs such files usually hold (ffmpeg's output options).
#pragma once

struct FormatClip {
    const char* extension;
    const char* encoding;
};

inline constexpr FormatClip kAcceptedFormatClips[] = {
    {".avi", "-c:v mpeg4 -c:a mp2"},
    {".mpg", "-c:v mpeg1video -c:a mp2 -f mpeg"},
    {".mpeg", "-c:v mpeg2video -c:a mp2 -f mpeg"},
    {".mp4", "-c:v mpeg4 -c:a aac"},
    {".wmv", "-c:v wmv2 -c:a wmav2"},
    {".mov", "-c:v mpeg4 -c:a aac"},
    {".vob", "-c:v mpeg2video -c:a ac3 -f vob"},
    {".asf", "-c:v wmv2 -c:a wmav2 -f asf"},
};
