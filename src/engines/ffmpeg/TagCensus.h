#pragma once

namespace TagLib {
class IOStream;
}

namespace ffmpeg {

// Real WAVE files have a few dozen chunks. FFmpeg and TagLib spend seconds on every hundred
// thousand, so a file of more than this many is taken as damaged.
constexpr int kMaxRiffChunks = 10000;

// Counts what TagLib would build from the tags of an MP3 or a WAVE file before it reads them: a
// tag of more frames and values than any real one, of megabytes of text, or of compressed frames
// that inflate to megabytes, costs TagLib minutes and gigabytes for a file of a few. True when the
// tags must be left unread. The stream's position is left anywhere.
bool Mp3TagsTooCostly(TagLib::IOStream *stream);
bool WavTagsTooCostly(TagLib::IOStream *stream);

} // namespace ffmpeg
