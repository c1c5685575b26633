#include "rdb/RdbTraceBlock.h"

RdbTraceBlock::RdbTraceBlock()
    : DataFileSize(0),
      DataSize(0) {}

RdbTraceBlock::~RdbTraceBlock() = default;
