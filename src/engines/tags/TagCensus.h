#pragma once

namespace TagLib {
class IOStream;
}

namespace tags {

// Counts what TagLib would build from the tags of an MP3 or a WAVE file before it reads them: a
// tag of more frames and values than any real one, of megabytes of text, or of compressed frames
// that inflate to megabytes, costs TagLib minutes and gigabytes for a file of a few. True when the
// tags must be left unread. The stream's position is left anywhere.
bool Mp3TagsTooCostly(TagLib::IOStream *stream);
bool WavTagsTooCostly(TagLib::IOStream *stream);

} // namespace tags
