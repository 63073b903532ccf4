/* Smoke check of the browser build's libraries, run by build-deps.sh before a
   cache folder is marked complete: it links every library the game uses, in
   the order a program links them, and runs each once under node on small
   fixtures embedded at /check/. One line per library, then "smoke: ok"; the
   first failure prints what went wrong and exits with 1.

   The fixtures were made with Debian's ffmpeg:
     ffmpeg -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
            -t 0.5 -c:v wmv2 -c:a wmav2 -ac 1 -b:a 32k movie.wmv
     ffmpeg -f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.25 -ac 1 -c:a libvorbis -q:a 0 tone.ogg
     ffmpeg -f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.25 -ac 1 -c:a libmp3lame -b:a 32k tone.mp3 */
#include <SDL.h>
#include <zlib.h>
#include <png.h>
#include <vorbis/vorbisfile.h>
#include <mpg123.h>
#include <libavformat/avformat.h>
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
#include <libswresample/swresample.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs one check per library, and each check uses real input and tests the result, so a library
   that links but misbehaves is caught too. The zlib and PNG checks make their own data and compare
   it after a round trip; the sound and movie checks load a fixture into a Blob and decode it,
   partly through read and seek callbacks. CHECK ends the process at the first failure, so no check
   cleans up on its error paths. Its condition often does the work itself, such as reading a file,
   so it must be evaluated in every build. */
#define CHECK(cond, ...)                                                   \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "smoke: %s:%d: ", __FILE__, __LINE__);               \
      fprintf(stderr, __VA_ARGS__);                                        \
      fputc('\n', stderr);                                                 \
      exit(1);                                                             \
    }                                                                      \
  } while (0)

/* A file held in memory and read through callbacks, as the game reads media
   through its own file operations. */
typedef struct {
  unsigned char *data;
  size_t size;
  /* Stays between 0 and size, which blob_read relies on when it subtracts the two unsigned values. */
  size_t pos;
} Blob;

/* Loads the file in one piece, taking its size from the position at the end. The caller owns the
   returned data and frees it. */
static Blob read_whole_file(const char *path) {
  Blob blob = {0};
  FILE *file = fopen(path, "rb");
  CHECK(file != NULL, "cannot open %s", path);
  fseek(file, 0, SEEK_END);
  blob.size = (size_t)ftell(file);
  fseek(file, 0, SEEK_SET);
  blob.data = malloc(blob.size);
  CHECK(blob.data != NULL && fread(blob.data, 1, blob.size, file) == blob.size, "cannot read %s", path);
  fclose(file);
  return blob;
}

/* Copies at most what is left and advances the position. With size 100 and position 90, a request
   for 16 returns 10 and the next one returns 0, which is how the callers see the end. */
static size_t blob_read(Blob *blob, void *out, size_t want) {
  size_t left = blob->size - blob->pos;
  size_t n = want < left ? want : left;
  memcpy(out, blob->data + blob->pos, n);
  blob->pos += n;
  return n;
}

/* Seeks like fseek; returns the new position or -1. */
static long long blob_seek(Blob *blob, long long offset, int whence) {
  /* Any whence other than SEEK_SET or SEEK_CUR counts from the end: with size 100, an offset of
     -10 gives 90. */
  long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)blob->pos : (long long)blob->size;
  long long target = base + offset;
  /* A target equal to the size is allowed, and the next read then returns 0. A refused seek leaves
     the position where it was. */
  if (target < 0 || target > (long long)blob->size) return -1;
  blob->pos = (size_t)target;
  return target;
}

static void check_sdl(void) {
  SDL_version linked;
  SDL_GetVersion(&linked);
  /* Video and audio are left out, since they need devices that node lacks. */
  CHECK(SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0, "SDL_Init: %s", SDL_GetError());
  Uint32 start = SDL_GetTicks();
  SDL_Event event = {0};
  event.type = SDL_USEREVENT;
  CHECK(SDL_PushEvent(&event) == 1, "SDL_PushEvent: %s", SDL_GetError());
  /* The first event polled has to be the one just pushed. The controller subsystem starts only
     afterwards, so device events of its own cannot get in ahead. */
  CHECK(SDL_PollEvent(&event) == 1 && event.type == SDL_USEREVENT, "no event came back");
  /* The controller database is compiled in: the standard mapping the browser
     gives every pad ("emscripten" in the database) is there. */
  CHECK(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0, "game controller: %s", SDL_GetError());
  int mappings = SDL_GameControllerNumMappings();
  CHECK(mappings > 0, "no controller mappings");
  printf("SDL %d.%d.%d: timer, events, game controllers (%d mappings), %u ms\n", linked.major, linked.minor,
         linked.patch, mappings, (unsigned)(SDL_GetTicks() - start));
  SDL_Quit();
}

static void check_zlib(void) {
  const char text[] = "tessel tessel tessel tessel tessel tessel tessel tessel";
  unsigned char packed[128], unpacked[128];
  /* Both sizes work in two directions: they go in as buffer capacity and come back as the number
     of bytes produced. */
  uLongf packed_size = sizeof packed, unpacked_size = sizeof unpacked;
  CHECK(compress2(packed, &packed_size, (const Bytef *)text, sizeof text, 9) == Z_OK, "compress2");
  CHECK(uncompress(unpacked, &unpacked_size, packed, packed_size) == Z_OK, "uncompress");
  /* sizeof includes the terminating zero, so 56 bytes make the round trip: eight words of six
     letters, seven spaces and the zero. */
  CHECK(unpacked_size == sizeof text && memcmp(unpacked, text, sizeof text) == 0, "zlib round trip differs");
  printf("zlib %s: %zu bytes packed to %lu and back\n", zlibVersion(), sizeof text, (unsigned long)packed_size);
}

typedef struct {
  unsigned char bytes[4096];
  size_t size;
} PngBuffer;

static void png_write_to_buffer(png_structp png, png_bytep data, png_size_t length) {
  PngBuffer *buffer = png_get_io_ptr(png);
  /* png_error does not return. It jumps to the setjmp point in check_png, so the copy below never
     runs past the buffer. */
  if (buffer->size + length > sizeof buffer->bytes) png_error(png, "buffer full");
  memcpy(buffer->bytes + buffer->size, data, length);
  buffer->size += length;
}

static void png_read_from_blob(png_structp png, png_bytep data, png_size_t length) {
  /* libpng expects exactly the length it asks for, so a partial read is an error here, not an end
     of file. */
  if (blob_read(png_get_io_ptr(png), data, length) != length) png_error(png, "short read");
}

static void check_png(void) {
  enum { W = 8, H = 4 };
  unsigned char pixels[H][W * 4], back[H][W * 4];
  /* Gives neighbouring bytes different values, so swapped channels or rows would show up in the
     comparison. Values wrap at 256: row 3, byte 31 is 183 + 217 = 400, stored as 144. */
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W * 4; ++x) pixels[y][x] = (unsigned char)(y * 61 + x * 7);

  /* Being static, the buffer starts with size 0, and the write callback appends to it from there. */
  static PngBuffer buffer;
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop write_info = png_create_info_struct(write);
  CHECK(write && write_info, "png_create_write_struct");
  /* libpng reports errors by jumping back here with a nonzero value. CHECK then exits, so nothing
     after the jump uses the half-finished state. */
  if (setjmp(png_jmpbuf(write))) CHECK(0, "libpng write failed");
  png_set_write_fn(write, &buffer, png_write_to_buffer, NULL);
  png_set_IHDR(write, write_info, W, H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write, write_info);
  for (int y = 0; y < H; ++y) png_write_row(write, pixels[y]);
  png_write_end(write, NULL);
  png_destroy_write_struct(&write, &write_info);

  /* The blob only points into the static buffer, so it is not freed like the ones loaded from a
     file. */
  Blob blob = {buffer.bytes, buffer.size, 0};
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop read_info = png_create_info_struct(read);
  CHECK(read && read_info, "png_create_read_struct");
  if (setjmp(png_jmpbuf(read))) CHECK(0, "libpng read failed");
  png_set_read_fn(read, &blob, png_read_from_blob);
  png_read_info(read, read_info);
  CHECK(png_get_image_width(read, read_info) == W && png_get_image_height(read, read_info) == H, "size differs");
  for (int y = 0; y < H; ++y) png_read_row(read, back[y], NULL);
  png_destroy_read_struct(&read, &read_info, NULL);
  CHECK(memcmp(pixels, back, sizeof pixels) == 0, "PNG round trip differs");
  printf("libpng %s: %dx%d RGBA written (%zu bytes) and read back\n", png_get_libpng_ver(NULL), W, H, buffer.size);
}

static size_t ogg_read(void *out, size_t size, size_t count, void *blob) {
  /* Like fread, the result counts whole items, not bytes. The test for size avoids a division by
     zero. */
  return size ? blob_read(blob, out, size * count) / size : 0;
}
static int ogg_seek(void *blob, ogg_int64_t offset, int whence) {
  /* vorbisfile wants 0 for success, not the new position that blob_seek returns. */
  return blob_seek(blob, offset, whence) < 0 ? -1 : 0;
}
static long ogg_tell(void *blob) { return (long)((Blob *)blob)->pos; }

static void check_vorbis(void) {
  Blob blob = read_whole_file("/check/tone.ogg");
  OggVorbis_File file;
  /* Without a close callback, ov_clear leaves the blob alone, and this function frees its data. */
  ov_callbacks callbacks = {ogg_read, ogg_seek, NULL, ogg_tell};
  CHECK(ov_open_callbacks(&blob, &file, NULL, 0, callbacks) == 0, "ov_open_callbacks");
  vorbis_info *info = ov_info(&file, -1);
  CHECK(info->channels == 1 && info->rate == 22050, "unexpected format %d ch %ld Hz", info->channels, info->rate);
  char pcm[4096];
  long total = 0, got;
  int section;
  int peak = 0;
  /* The arguments ask for little-endian, 16-bit, signed samples. A call may return less than a
     full buffer, so the loop runs until 0 at the end or a negative error code. */
  while ((got = ov_read(&file, pcm, sizeof pcm, 0, 2, 1, &section)) > 0) {
    for (long i = 0; i + 1 < got; i += 2) {
      /* Joins two bytes, low one first: 0x34 and 0x12 give 0x1234, or 4660. The mask stops a
         negative low byte from spreading its sign over the high one, and the cast to short
         restores the sample's sign. */
      int sample = (short)(pcm[i] & 0xff | pcm[i + 1] << 8);
      if (abs(sample) > peak) peak = abs(sample);
    }
    total += got / 2;
  }
  CHECK(got == 0, "ov_read failed: %ld", got);
  /* A quarter of a second at 22050 Hz is about 5512 samples, so 5000 leaves a little room. The
     peak test rejects output that has the right length but is silent. */
  CHECK(total > 5000 && peak > 2000, "too little sound: %ld samples, peak %d", total, peak);
  /* The info belongs to the open file, so the rate is copied before ov_clear releases it. */
  long rate = info->rate;
  ov_clear(&file);
  free(blob.data);
  printf("libvorbis: %s, %ld samples at %ld Hz, peak %d\n", vorbis_version_string(), total, rate, peak);
}

static void check_mpg123(void) {
  Blob blob = read_whole_file("/check/tone.mp3");
  int error = 0;
  mpg123_handle *handle = mpg123_new(NULL, &error);
  CHECK(handle != NULL, "mpg123_new: %s", mpg123_plain_strerror(error));
  CHECK(mpg123_open_feed(handle) == MPG123_OK, "mpg123_open_feed");
  /* The whole file is fed at once, so the read loop never has to supply more data. */
  CHECK(mpg123_feed(handle, blob.data, blob.size) == MPG123_OK, "mpg123_feed");
  unsigned char pcm[8192];
  size_t done = 0, total = 0;
  long rate = 0;
  int channels = 0, encoding = 0, result;
  do {
    result = mpg123_read(handle, pcm, sizeof pcm, &done);
    /* The format is announced by a result code of its own, and the loop carries on after it. If it
       never came, rate would stay 0 and the format test below would fail. */
    if (result == MPG123_NEW_FORMAT) mpg123_getformat(handle, &rate, &channels, &encoding);
    total += done;
  } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
  /* A decoder that is fed by hand cannot know that the input is over, so asking for more data
     counts as a normal end here. */
  CHECK(result == MPG123_NEED_MORE || result == MPG123_DONE, "mpg123_read: %s", mpg123_strerror(handle));
  CHECK(rate == 22050 && channels == 1 && encoding == MPG123_ENC_SIGNED_16, "unexpected format");
  CHECK(total / 2 > 4000, "too few samples: %zu", total / 2);
  mpg123_delete(handle);
  free(blob.data);
  printf("libmpg123: %zu samples at %ld Hz\n", total / 2, rate);
}

static int av_read_packet_cb(void *blob, uint8_t *out, int size) {
  size_t n = blob_read(blob, out, (size_t)size);
  /* FFmpeg expects an explicit end-of-file code from a read callback instead of 0. */
  return n ? (int)n : AVERROR_EOF;
}
static int64_t av_seek_cb(void *blob, int64_t offset, int whence) {
  /* With AVSEEK_SIZE, FFmpeg asks for the total size and the position must not move. The force
     flag is masked off below so that blob_seek sees a plain whence value. */
  if (whence == AVSEEK_SIZE) return (int64_t)((Blob *)blob)->size;
  return blob_seek(blob, offset, whence & ~AVSEEK_FORCE);
}

/* Decodes packets of one stream until the decoder gives a frame. */
static void decode_first_frame(AVFormatContext *format, AVCodecContext *codec, int stream, AVFrame *frame) {
  AVPacket *packet = av_packet_alloc();
  for (;;) {
    int result = avcodec_receive_frame(codec, frame);
    if (result == 0) break;
    /* EAGAIN means the decoder needs more input before it can give a frame; any other failure ends
       the run. */
    CHECK(result == AVERROR(EAGAIN), "avcodec_receive_frame: %d", result);
    CHECK(av_read_frame(format, packet) == 0, "no frame before the end of the file");
    /* Packets of other streams are read and dropped, so the demuxer moves past them. That is why
       check_ffmpeg seeks back before decoding audio. */
    if (packet->stream_index == stream) CHECK(avcodec_send_packet(codec, packet) == 0, "avcodec_send_packet");
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

static AVCodecContext *open_decoder(AVFormatContext *format, int stream, enum AVCodecID expected) {
  const AVCodec *decoder = avcodec_find_decoder(expected);
  CHECK(decoder != NULL, "no decoder for %s", avcodec_get_name(expected));
  /* The decoder is looked up by the expected codec, so the stream is checked to really hold it
     before its parameters are used. */
  CHECK(format->streams[stream]->codecpar->codec_id == expected, "stream %d is %s", stream,
        avcodec_get_name(format->streams[stream]->codecpar->codec_id));
  AVCodecContext *codec = avcodec_alloc_context3(decoder);
  CHECK(avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0, "parameters");
  CHECK(avcodec_open2(codec, decoder, NULL) == 0, "avcodec_open2 %s", decoder->name);
  return codec;
}

static void check_ffmpeg(void) {
  Blob blob = read_whole_file("/check/movie.wmv");
  enum { IO_SIZE = 4096 };
  AVIOContext *io = avio_alloc_context(av_malloc(IO_SIZE), IO_SIZE, 0, &blob, av_read_packet_cb, NULL, av_seek_cb);
  AVFormatContext *format = avformat_alloc_context();
  /* Setting pb before opening makes FFmpeg read through the callbacks, which is why no file name
     is passed to avformat_open_input. */
  format->pb = io;
  CHECK(avformat_open_input(&format, NULL, NULL, NULL) == 0, "avformat_open_input");
  CHECK(avformat_find_stream_info(format, NULL) >= 0, "avformat_find_stream_info");
  CHECK(strcmp(format->iformat->name, "asf") == 0, "demuxer %s", format->iformat->name);
  int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
  int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, NULL, 0);
  CHECK(video >= 0 && audio >= 0, "streams: video %d audio %d", video, audio);

  AVCodecContext *video_codec = open_decoder(format, video, AV_CODEC_ID_WMV2);
  AVFrame *frame = av_frame_alloc();
  decode_first_frame(format, video_codec, video, frame);
  int w = frame->width, h = frame->height;
  /* Also guards the fixed 48 by 64 array that the frame is converted into below. */
  CHECK(w == 64 && h == 48, "frame is %dx%d", w, h);
  struct SwsContext *sws = sws_getContext(w, h, frame->format, w, h, AV_PIX_FMT_RGB565, SWS_POINT, NULL, NULL, NULL);
  CHECK(sws != NULL, "sws_getContext");
  static uint16_t rgb565[48][64];
  uint8_t *planes[4] = {(uint8_t *)rgb565};
  /* The stride is in bytes: 64 pixels of two bytes each make 128. */
  int strides[4] = {64 * 2};
  CHECK(sws_scale(sws, (const uint8_t *const *)frame->data, frame->linesize, 0, h, planes, strides) == h,
        "sws_scale");
  /* testsrc draws coloured bars: the top rows hold more than two colours. */
  int colours = 0;
  uint16_t seen[64];
  for (int x = 0; x < w; ++x) {
    int known = 0;
    /* Compares the pixel with each colour found so far, so a repeated colour is counted once. A
       row has 64 pixels, so the list can hold a different colour for each. */
    for (int i = 0; i < colours; ++i) known |= seen[i] == rgb565[4][x];
    if (!known && colours < 64) seen[colours++] = rgb565[4][x];
  }
  CHECK(colours > 2, "first frame has only %d colours in row 4", colours);
  printf("FFmpeg %s: asf demuxer, wmv2 frame %dx%d %s -> RGB565 (%d colours in row 4, pixel 0 = 0x%04x)\n",
         av_version_info(), w, h, av_get_pix_fmt_name(frame->format), colours, rgb565[4][0]);

  /* Audio: back to the start, then the first WMA v2 frame through swresample. */
  CHECK(av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) >= 0 ||
            avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0) >= 0,
        "seek to start");
  AVCodecContext *audio_codec = open_decoder(format, audio, AV_CODEC_ID_WMAV2);
  /* Drops the video picture's buffers so that the same frame can take audio. */
  av_frame_unref(frame);
  decode_first_frame(format, audio_codec, audio, frame);
  SwrContext *swr = NULL;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  /* The input side is described by the decoded frame itself. The output has the same rate as the
     fixture, so the conversion is mainly one of sample format. */
  CHECK(swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 22050, &frame->ch_layout, frame->format,
                            frame->sample_rate, 0, NULL) == 0 && swr_init(swr) == 0,
        "swr_alloc_set_opts2");
  int16_t pcm[8192];
  uint8_t *out[1] = {(uint8_t *)pcm};
  /* The capacity is given in samples per channel, not bytes, and matches the length of pcm. */
  int converted = swr_convert(swr, out, 8192, (const uint8_t **)frame->extended_data, frame->nb_samples);
  CHECK(converted > 0, "swr_convert: %d", converted);
  printf("FFmpeg: wmav2 frame of %d samples at %d Hz (%s) -> %d S16 samples\n", frame->nb_samples,
         frame->sample_rate, av_get_sample_fmt_name(frame->format), converted);

  swr_free(&swr);
  sws_freeContext(sws);
  av_frame_free(&frame);
  avcodec_free_context(&video_codec);
  avcodec_free_context(&audio_codec);
  avformat_close_input(&format);
  /* Closing the input leaves a caller's own I/O context alone. The buffer is freed through io
     because FFmpeg may have replaced the one allocated at the start, and the blob goes last
     because the callbacks read from it. */
  av_freep(&io->buffer);
  avio_context_free(&io);
  free(blob.data);
}

/* Node has no canvas or sound device, so these are linked but not called: the
   video, renderer and audio paths a game uses must still resolve at link time. */
static void *volatile linked_only[] = {
    (void *)SDL_CreateWindow,  (void *)SDL_CreateRenderer, (void *)SDL_CreateTexture,
    (void *)SDL_UpdateTexture, (void *)SDL_RenderCopy,     (void *)SDL_RenderPresent,
    (void *)SDL_GL_CreateContext, (void *)SDL_OpenAudioDevice, (void *)SDL_QueueAudio,
};

int main(void) {
  /* The array elements are volatile, so the compiler has to load each one and cannot decide the
     test in advance. That keeps the references, and with them the link-time check, in the program. */
  for (size_t i = 0; i < sizeof linked_only / sizeof *linked_only; ++i)
    CHECK(linked_only[i] != NULL, "SDL entry %zu missing", i);
  check_sdl();
  check_zlib();
  check_png();
  check_vorbis();
  check_mpg123();
  check_ffmpeg();
  puts("smoke: ok");
  return 0;
}
