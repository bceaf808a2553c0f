// The print-data writer: one stream writer per output stream and one channel output per print
// channel, turning halftoned lines into the records of the stream through the WriteCallback; the
// page writer drives them for a page.
#pragma once

#include "imgprcs/page_setup.h"
#include "imgprcs/page_writer.h"
#include "imgprcs/printdata_format.h"
#include "imgprcs/writer_errors.h"
