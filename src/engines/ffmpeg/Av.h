#pragma once
#include "engines/RuntimeLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
}

// The FFmpeg functions the engines call. The program does not link FFmpeg: its libraries, and the
// hundred codec libraries they need in turn, are opened when an engine first decodes, encodes or
// analyses, so a start with an empty list loads none of them.
namespace ffmpeg {

// a list of names, laid out by hand
// clang-format off
#define CORVANE_FFMPEG_FUNCTIONS(X) \
    X(::, av_audio_fifo_alloc) X(::, av_audio_fifo_free) X(::, av_audio_fifo_read) \
    X(::, av_audio_fifo_size) X(::, av_audio_fifo_write) X(::, av_channel_layout_check) X(::, av_add_index_entry) \
    X(::, av_crc) X(::, av_crc_get_table) X(::, av_dict_get) X(::, av_find_input_format) \
    X(::, av_channel_layout_compare) X(::, av_channel_layout_copy) X(::, av_channel_layout_default) \
    X(::, av_channel_layout_uninit) X(::, av_dict_free) X(::, av_dict_set) X(::, av_dict_set_int) \
    X(::, av_find_best_stream) X(::, av_frame_alloc) X(::, av_frame_free) X(::, av_frame_get_buffer) \
    X(::, av_frame_make_writable) X(::, av_frame_move_ref) X(::, av_frame_unref) X(::, av_free) X(::, av_freep) \
    X(::, av_get_audio_frame_duration2) X(::, av_opt_set_double) \
    X(::, av_get_bytes_per_sample) X(::, av_get_exact_bits_per_sample) X(::, av_get_packed_sample_fmt) \
    X(::, av_log_set_level) X(::, av_malloc) X(::, av_mallocz) X(::, av_new_packet) \
    X(::, av_packet_alloc) X(::, av_packet_free) X(::, av_packet_rescale_ts) X(::, av_packet_unref) \
    X(::, av_read_frame) X(::, av_rescale) X(::, av_rescale_q) X(::, av_sample_fmt_is_planar) \
    X(::, av_samples_alloc_array_and_samples) X(::, av_samples_set_silence) X(::, av_seek_frame) \
    X(::, av_shrink_packet) X(::, av_strerror) X(::, av_tx_init) X(::, av_tx_uninit) \
    X(::, av_vorbis_parse_frame_flags) X(::, av_vorbis_parse_free) X(::, av_vorbis_parse_init) \
    X(::, av_write_frame) X(::, av_write_trailer) X(::, avcodec_alloc_context3) \
    X(::, avcodec_find_decoder) X(::, avcodec_find_encoder_by_name) X(::, avcodec_flush_buffers) \
    X(::, avcodec_free_context) X(::, avcodec_open2) X(::, avcodec_parameters_from_context) \
    X(::, avcodec_parameters_to_context) X(::, avcodec_receive_frame) X(::, avcodec_receive_packet) \
    X(::, avcodec_send_frame) X(::, avcodec_send_packet) X(::, avformat_alloc_context) \
    X(::, avformat_alloc_output_context2) X(::, avformat_close_input) X(::, avformat_find_stream_info) \
    X(::, avformat_free_context) X(::, avformat_index_get_entries_count) X(::, avformat_index_get_entry) \
    X(::, avformat_new_stream) X(::, avformat_open_input) \
    X(::, avformat_write_header) X(::, avio_alloc_context) X(::, avio_context_free) X(::, avio_flush) \
    X(::, avio_seek) X(::, swr_alloc_set_opts2) X(::, swr_convert) X(::, swr_free) X(::, swr_get_out_samples) \
    X(::, swr_init)
// clang-format on

struct Functions {
    CORVANE_FFMPEG_FUNCTIONS(CORVANE_LIBRARY_FUNCTION)
};

// The four libraries, opened once (any thread); Get() is nullptr when one cannot be opened or
// lacks a function, and Error() tells why.
engines::RuntimeLibrary<Functions> &FfmpegLibrary();

// The table. FFmpeg is part of the program's installation: without it no engine can work, so
// start-up checks for it (Engines::CodecsMissing) before anything calls here; should it still be
// missing, the process ends with a failure status and the reason on stderr.
const Functions &Av();

} // namespace ffmpeg
