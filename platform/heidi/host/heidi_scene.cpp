#include "heidi_scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "text_lines.h"
#include "text_quote.h"

namespace {

bool parseColor(const std::string &text, HT_RGB32 *out) {
  if (text.size() != 6)
    return false;
  char *end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end)
    return false;
  *out = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0xFF};
  return true;
}

bool parsePoint(std::string token, HT_Point3D *point, HT_RGB32 *color, HT_Parameter *parameter,
                bool *hasParameter) {
  *hasParameter = false;
  size_t at = token.find('@');
  if (at != std::string::npos) {
    char tail = 0;
    *parameter = {0, 0, 0};
    if (std::sscanf(token.c_str() + at + 1, "%f,%f%c", &parameter->s, &parameter->t, &tail) != 2)
      return false;
    *hasParameter = true;
    token = token.substr(0, at);
  }
  std::string coords = token, colour;
  size_t colon = token.find(':');
  if (colon != std::string::npos)
    coords = token.substr(0, colon), colour = token.substr(colon + 1);
  *color = {0, 0, 0, 0xFF};
  if (!colour.empty() && !parseColor(colour, color))
    return false;
  char tail = 0;
  return std::sscanf(coords.c_str(), "%f,%f,%f%c", &point->x, &point->y, &point->z, &tail) == 3;
}

// Infinities and NaNs (which the number syntax lets through) have no place
// on the screen.
bool finitePoint(const HT_Point3D &p, const HT_Parameter *t) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
         (!t || (std::isfinite(t->s) && std::isfinite(t->t)));
}

// The statements of points, each with the points a primitive of its kind
// needs (a dot exactly one).
struct PointVerb {
  const char *name;
  size_t fewest;
};
const PointVerb kPointVerbs[] = {{"polyline", 2},     {"colorized_polyline", 2},     {"gouraud_polyline", 2},
                                 {"polytriangle", 3}, {"colorized_polytriangle", 3}, {"gouraud_polytriangle", 3},
                                 {"dot", 1},          {"textured_polytriangle", 3}};

constexpr size_t kMaxTextureSide = 1024;
static_assert(kHeidiMaxSceneLine >= kMaxTextureSide * kMaxTextureSide * 7 + 64,
              "a texture statement of the largest texture fits on a line");

// The images a scene reads, by name, each with the rectangle it was read
// from; the holders keep one reference each.
struct SceneImages {
  struct Held {
    HT_Shared_Image image;
    HT_Point3D start{}, end{};
    bool depth = false;
  };
  std::map<std::string, Held> byName;
  ~SceneImages() {
    for (auto &entry : byName)
      heidi_release(entry.second.image.data);
  }
  void read(HT_Device_Data *device, const HT_Rendition &rendition, const HeidiSceneStatement &s) {
    Held &held = byName[s.name];
    heidi_release(held.image.data);
    held.image.data = nullptr;
    held.start = {float(s.rectangle[0]), float(s.rectangle[1]), 0};
    held.end = {float(s.rectangle[2]), float(s.rectangle[3]), 0};
    held.depth = s.verb == "read_depth_image";
    heidi_readDcImage(device, held.depth ? HT_READ_DC_DEPTH_IMAGE : HT_READ_DC_COLOR_IMAGE, rendition, &held.start,
                      &held.end, &held.image);
  }
  void draw(HT_Device_Data *device, const HT_Rendition &rendition, const std::string &name) {
    auto found = byName.find(name);
    if (found == byName.end() || !found->second.image.data)
      return; // the device made no image
    const Held &held = found->second;
    heidi_drawDcImage(device, held.depth ? HT_DC_DEPTH_IMAGE : HT_DC_COLOR_IMAGE, rendition, &held.start, &held.end,
                      held.image.data->row_bytes, held.image.data->pixels);
  }
};

// The textures a scene names, made as the host makes them.
struct SceneTextures {
  std::vector<std::unique_ptr<HT_Rendition_Texture>> textures;
  ~SceneTextures() {
    for (auto &t : textures)
      heidi_release(t->data);
  }
  HT_Rendition_Texture *make(const HeidiSceneStatement &s) {
    auto texture = std::make_unique<HT_Rendition_Texture>();
    texture->data = new HT_Texture_Data;
    if (!texture->data)
      return nullptr;
    heidi_acquire(texture->data);
    texture->data->wrap_s = s.wrap[0];
    texture->data->wrap_t = s.wrap[1];
    HT_Image_Data *image = HT_Image_Data::make({0, 0, 0}, s.value, s.value2, HT_IMAGE_BGRA32, s.value * 4, nullptr, 0);
    if (image)
      for (size_t k = 0; k < s.colors.size(); ++k)
        std::memcpy(image->pixels + 4 * k, &s.colors[k], 4);
    // The identity is the statement's line: every texture statement is a texture of its own.
    texture->identity = s.line;
    texture->data->set_image(image);
    textures.push_back(std::move(texture));
    return textures.back().get();
  }
};

} // namespace

bool heidi_parseScene(const std::string &text, HeidiScene *scene, std::string *error) {
  TextLines lines = text_lines(text, kHeidiMaxSceneLine);
  std::string_view raw;
  std::set<std::string> images; // the names read so far
  int windowLine = 0;
  bool anyStatement = false;
  while (text_nextLine(&lines, &raw)) {
    const int number = int(lines.number);
    std::istringstream words(std::string(raw.substr(0, raw.find('#'))));
    HeidiSceneStatement s;
    s.line = number;
    if (!(words >> s.verb))
      continue;
    anyStatement = true;
    auto fail = [&](const std::string &what) {
      *error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (s.verb == "window") {
      if (windowLine)
        return fail("a second window line (the window is given on line " + std::to_string(windowLine) + ")");
      windowLine = number;
      if (!(words >> scene->width >> scene->height))
        return fail("window needs a width and a height");
      if (scene->width < 1 || scene->height < 1)
        return fail("window " + std::to_string(scene->width) + " x " + std::to_string(scene->height) +
                    " has no pixels");
      continue;
    }
    if (s.verb == "buffer_depth") {
      if (!(words >> scene->bufferDepth))
        return fail("buffer_depth needs a number");
      continue;
    }
    if (s.verb == "fast_readback") {
      int on = 0;
      if (!(words >> on) || (on != 0 && on != 1))
        return fail("fast_readback needs 0 or 1");
      scene->fastReadback = on == 1;
      continue;
    }
    if (s.verb == "color") {
      std::string c;
      HT_RGB32 rgb;
      if (!(words >> c) || !parseColor(c, &rgb))
        return fail("color needs RRGGBB");
      s.value = int(uint32_t(rgb.red) << 16 | uint32_t(rgb.green) << 8 | rgb.blue);
    } else if (s.verb == "line_pattern" || s.verb == "line_weight" || s.verb == "face_pattern") {
      if (!(words >> s.value))
        return fail(s.verb + " needs a number");
    } else if (s.verb == "swap") {
    } else if (s.verb == "rectangle") {
      for (int &v : s.rectangle)
        if (!(words >> v))
          return fail("rectangle needs x1 x2 y1 y2");
    } else if (s.verb == "read_color_image" || s.verb == "read_depth_image") {
      if (!(words >> s.name))
        return fail(s.verb + " needs NAME X1 Y1 X2 Y2");
      for (int &v : s.rectangle)
        if (!(words >> v))
          return fail(s.verb + " needs NAME X1 Y1 X2 Y2");
      images.insert(s.name);
    } else if (s.verb == "draw_image") {
      if (!(words >> s.name))
        return fail("draw_image needs a name");
      if (!images.count(s.name))
        return fail("no image \"" + text_quote(s.name) + "\" was read before");
    } else if (s.verb == "texture") {
      if (!(words >> s.value >> s.value2 >> s.wrap[0] >> s.wrap[1]) || s.value < 1 || s.value2 < 1 ||
          s.value > int(kMaxTextureSide) || s.value2 > int(kMaxTextureSide))
        return fail("texture needs a width, a height and two wrap modes");
      std::string c;
      HT_RGB32 rgb;
      while (words >> c) {
        if (!parseColor(c, &rgb))
          return fail("texture texels are RRGGBB");
        s.colors.push_back(rgb);
      }
      if (s.colors.size() != size_t(s.value) * size_t(s.value2))
        return fail("texture needs width x height texels");
    } else {
      const PointVerb *kind = nullptr;
      for (const PointVerb &v : kPointVerbs)
        if (s.verb == v.name)
          kind = &v;
      if (!kind)
        return fail("unknown statement \"" + text_quote(s.verb) + "\"");
      if (s.verb.rfind("colorized_", 0) == 0) {
        std::string how;
        words >> how;
        if (how != "single" && how != "each")
          return fail(s.verb + " needs single or each");
        s.single = how == "single";
      }
      std::string token;
      while (words >> token) {
        HT_Point3D p;
        HT_RGB32 c;
        HT_Parameter t;
        bool hasParameter = false;
        if (!parsePoint(token, &p, &c, &t, &hasParameter))
          return fail("bad point \"" + text_quote(token) + "\"");
        if (!finitePoint(p, hasParameter ? &t : nullptr))
          return fail("point \"" + text_quote(token) + "\" is not finite");
        if (hasParameter)
          s.parameters.push_back(t);
        s.points.push_back(p);
        s.colors.push_back(c);
      }
      if (s.verb == "dot" && s.points.size() != 1)
        return fail("dot needs one point");
      if (!s.parameters.empty() && s.parameters.size() != s.points.size())
        return fail("texture coordinates for every point or none");
      // No points at all is an action the host may send (it draws nothing).
      if (!s.points.empty() && s.points.size() < kind->fewest)
        return fail(s.verb + " needs at least " + std::to_string(kind->fewest) + " points, not " +
                    std::to_string(s.points.size()));
    }
    scene->statements.push_back(std::move(s));
  }
  if (lines.tooLong) {
    *error = "line " + std::to_string(lines.number) + ": longer than the " + std::to_string(kHeidiMaxSceneLine) +
             " characters a scene line may hold";
    return false;
  }
  if (!anyStatement) {
    *error = "the scene holds no statement (an empty file)";
    return false;
  }
  return true;
}

HeidiPlayCounts heidi_playScene(HT_Device_Data *device, const HeidiScene &scene) {
  HeidiPlayCounts counts;
  HT_Material material;
  material.color = {0, 0, 0, 0xFF};
  HT_Line_Attributes line;
  HT_Face_Attributes face;
  HT_Rendition_Data data{&material, &line, &face};
  HT_Rendition rendition{&data};
  SceneTextures textures;
  SceneImages images;
  for (const HeidiSceneStatement &s : scene.statements) {
    int n = int(s.points.size());
    const HT_Point3D *p = s.points.data();
    const HT_RGB32 *c = s.colors.data();
    if (s.verb == "color")
      material.color = {uint8_t(s.value), uint8_t(s.value >> 8), uint8_t(s.value >> 16), 0xFF};
    else if (s.verb == "line_pattern")
      line.pattern = s.value;
    else if (s.verb == "line_weight")
      line.weight = s.value;
    else if (s.verb == "face_pattern")
      face.pattern = s.value;
    else if (s.verb == "texture")
      material.texture = textures.make(s);
    else if (s.verb == "swap")
      device->flush_and_swap(0), ++counts.swaps;
    else {
      ++counts.actions;
      if (s.verb == "polyline")
        heidi_drawDcPolyline(device, HT_DC_POLYLINE, rendition, n, p);
      else if (s.verb == "polytriangle")
        heidi_drawDcPolyline(device, HT_DC_POLYTRIANGLE, rendition, n, p);
      else if (s.verb == "colorized_polyline")
        heidi_drawDcColorized(device, HT_DC_COLORIZED_POLYLINE, rendition, n, p, c, s.single);
      else if (s.verb == "colorized_polytriangle")
        heidi_drawDcColorized(device, HT_DC_COLORIZED_POLYTRIANGLE, rendition, n, p, c, s.single);
      else if (s.verb == "gouraud_polyline")
        heidi_drawDcGouraud(device, HT_DC_GOURAUD_POLYLINE, rendition, n, p, c);
      else if (s.verb == "gouraud_polytriangle")
        heidi_drawDcGouraud(device, HT_DC_GOURAUD_POLYTRIANGLE, rendition, n, p, c);
      else if (s.verb == "dot")
        heidi_drawDcDot(device, rendition, p);
      else if (s.verb == "textured_polytriangle")
        heidi_drawDcTextured(device, rendition, n, p, c, s.parameters.empty() ? nullptr : s.parameters.data(),
                             nullptr);
      else if (s.verb == "read_color_image" || s.verb == "read_depth_image")
        images.read(device, rendition, s);
      else if (s.verb == "draw_image")
        images.draw(device, rendition, s.name);
      else if (s.verb == "rectangle")
        heidi_drawDcRectangle(device, rendition, s.rectangle[0], s.rectangle[1], s.rectangle[2], s.rectangle[3]);
    }
  }
  return counts;
}
