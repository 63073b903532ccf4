static const AVInputFormat * const demuxer_list[] = {
    &ff_asf_demuxer,
    NULL };
