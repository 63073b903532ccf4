static const FFBitStreamFilter * const bitstream_filters[] = {
    NULL };
