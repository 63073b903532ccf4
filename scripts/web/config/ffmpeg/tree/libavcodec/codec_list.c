static const FFCodec * const codec_list[] = {
    &ff_h263_decoder,
    &ff_wmv2_decoder,
    &ff_wmav1_decoder,
    &ff_wmav2_decoder,
    NULL };
