// The kernel's texture tables as a process sees them through the table dump,
// and solid textures to place in them, for the whole-stack texture tests.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ogl_escape.h"
#include "texture_dump_records.h"
#include "win32/win32.h"

inline constexpr uint32_t kDumpGroups = 256, kDumpMembers = TEXTURE_DUMP_GROUP_MEMBERS, kDumpPages = 128;

// The table dump as a process receives it (records the kernel leaves
// untouched keep the 0xFF fill).
using DumpObject = TextureDumpObject;
struct Dump {
  static constexpr size_t kGroupBytes = sizeof(TextureDumpGroup);
  std::vector<uint8_t> groups = std::vector<uint8_t>(kGroupBytes * kDumpGroups, 0xFF);
  std::vector<DumpObject> objects = std::vector<DumpObject>(kDumpGroups * kDumpMembers);
  std::vector<int32_t> pageOwner = std::vector<int32_t>(kDumpPages, 0x55);
  Dump() { std::memset(objects.data(), 0xFF, objects.size() * sizeof(DumpObject)); }
  std::vector<DumpObject> shown() const {
    std::vector<DumpObject> out;
    for (const DumpObject &o : objects)
      if (o.processId != 0xFFFFFFFFu) out.push_back(o);
    return out;
  }
  uint32_t word(uint32_t group, size_t offset) const {
    uint32_t v;
    std::memcpy(&v, groups.data() + kGroupBytes * group + offset, 4);
    return v;
  }
  uint32_t occupancy(uint32_t group) const { return word(group, 4); }
  uint32_t pageCount(uint32_t group) const { return word(group, 72); }
};

// The dump through the escape from the calling thread's process.
inline Dump dumpTables(HDC dc) {
  Dump d;
  OglCmdTextureDumpTables record{};
  record.header.subCommand = OGLCMD_TEXTURE_DUMP_TABLES;
  record.slotGroups = reinterpret_cast<uintptr_t>(d.groups.data());
  record.objects = reinterpret_cast<uintptr_t>(d.objects.data());
  record.pageOwner = reinterpret_cast<uintptr_t>(d.pageOwner.data());
  EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(&record), 0, nullptr), 1);
  return d;
}

// A solid side x side RGBA texture of colour 0xRRGGBB, nearest filtered.
inline void solidTexture(GLuint name, uint32_t colour, int side = 8) {
  std::vector<uint8_t> texels;
  for (int i = 0; i < side * side; ++i)
    texels.insert(texels.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF});
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}
