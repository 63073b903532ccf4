static const AVCodecParser * const parser_list[] = {
    &ff_h263_parser,
    NULL };
