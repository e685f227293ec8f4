// A pipeline-mode context whose primitives run through the real stages to
// the recording device, with helpers to set client arrays and to compare
// what the device received from two ways of sending the same vertices.
#pragma once

#include "pipeline/pipeline_fixture.h"

#include <functional>
#include <vector>

// What one way of sending vertices left behind: the device's draws and
// pre-draw validations, and the current values afterwards.
struct DeviceRecord {
  std::vector<recording_device::Draw> draws;
  std::vector<recording_device::Validation> validations;
  float currentColor[4];
  float currentNormal[3];
  uint8_t edgeFlag;
};

class RealStagesTest : public PipelineTest {
 protected:
  void SetUp() override;

  uint8_t rgbaContext = 1; // set before SetUp for a colour-index context

  // Points one client array at data (its record only; the format report
  // follows from enableArrays).
  void setArray(OglClientArray OglClientVertexArrayAttrib::*array, int32_t size, GLenum type, int32_t stride,
                const void *data);
  // The client-array enable word, reported to the pipeline.
  void enableArrays(uint32_t bits);
  // Runs send on a vertex store cleared to zeros, from the current values
  // the context started with, and returns what the device received.
  DeviceRecord record(const std::function<void()> &send);

  OglCurrentAttrib initialCurrent{};
};

// Draws, primitives, vertex lists and processed vertices equal word for word.
void expectSameRecords(const DeviceRecord &actual, const DeviceRecord &expected);
