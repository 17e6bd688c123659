#pragma once
// The sound exporter on FFmpeg: libavformat opens and seeks the file, libavcodec decodes it and
// libswresample converts the samples to the exported rate, channels and width.
//
// A movie's time scale is its sample rate, so positions are sample numbers of the file. An export
// seeks to the packet before its start (less a tenth of a second for decoders that need earlier
// frames to settle), decodes and drops the samples before the start, and converts from there.
// One movie serves any number of exports: each starts with a decoder as new as a fresh opening
// gives (flushed, or opened anew where a flush keeps state) and a reset resampler, so it gives the
// same samples as from a file opened for it alone, while the opening, the demuxer's index of the
// file and the resampler's filter are made once.
// Only local files in the usual audio containers are opened: no network protocols, playlists or
// lists of other files.

#include "platform/SoundExport.h"

#include <memory>

namespace platform {

std::shared_ptr<SoundExportBackend> NewFFmpegSoundExport();
/// Makes a new FFmpeg backend the installed one (SetSoundExport); programs that export sound call
/// it at start-up.
void InstallFFmpegSoundExport();

} // namespace platform
