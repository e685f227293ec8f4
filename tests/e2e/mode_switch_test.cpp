// A list call or an array draw that comes right after a switch between
// render modes takes the path of the new mode: the glBegin of the call
// validates (and may move the context between device-direct and pipeline
// entries) before the call reads its vertex slot. Reproducer: an immediate
// triangle in render mode, then the same triangle from a list, glDrawArrays
// or glDrawElements in feedback, in render mode again, and in selection.
#include "mode_fixture.h"

#include <sstream>

namespace {

const GLfloat kTrianglePosition[3][3] = {{-0.5f, -0.5f, 0.25f}, {0.5f, -0.25f, 0.0f}, {0.0f, 0.5f, -0.25f}};
const GLfloat kTriangleColour[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
const GLushort kTriangleElements[3] = {0, 1, 2};

void immediateTriangle() {
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    glColor4fv(kTriangleColour[i]);
    glVertex3fv(kTrianglePosition[i]);
  }
  glEnd();
}

void withArrays(const std::function<void()> &draw) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, kTrianglePosition);
  glColorPointer(4, GL_FLOAT, 0, kTriangleColour);
  draw();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

struct Form {
  const char *name;
  std::function<void()> draw;
};

std::string describe(const std::vector<FeedbackItem> &items) {
  std::ostringstream out;
  for (const FeedbackItem &item : items) {
    out << "[token " << item.token;
    for (const auto &v : item.vertices) {
      out << " (";
      for (float f : v) out << f << " ";
      out << ")";
    }
    out << "] ";
  }
  return out.str();
}

class ModeSwitch : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    if (HasFatalFailure()) return;
    list_ = glGenLists(1);
    glNewList(list_, GL_COMPILE);
    immediateTriangle();
    glEndList();
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    forms_ = {
        {"glCallList", [this] { glCallList(list_); }},
        {"glDrawArrays", [] { withArrays([] { glDrawArrays(GL_TRIANGLES, 0, 3); }); }},
        {"glDrawElements",
         [] { withArrays([] { glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, kTriangleElements); }); }},
    };
  }
  GLuint list_ = 0;
  std::vector<Form> forms_;
};

TEST_P(ModeSwitch, TheFirstCallAfterARenderModeSwitchTakesTheNewModesPath) {
  // The references: the immediate triangle in each render mode.
  const std::vector<BoardVertex> drawn = boardVerticesOf(immediateTriangle);
  ASSERT_EQ(drawn.size(), 3u);
  const std::vector<FeedbackItem> reference = feedbackOf(GL_3D_COLOR, immediateTriangle);
  ASSERT_EQ(reference.size(), 1u) << describe(reference);
  ASSERT_EQ(reference[0].token, GLenum(GL_POLYGON_TOKEN));
  ASSERT_EQ(reference[0].vertices.size(), 3u);
  ASSERT_EQ(selectionOf(immediateTriangle), 1);

  for (const Form &form : forms_) {
    SCOPED_TRACE(form.name);
    // Render, then feedback: the call's vertices go to the feedback buffer,
    // none to the board.
    boardVerticesOf(immediateTriangle);
    clearBoardRecords();
    const std::vector<FeedbackItem> fed = feedbackOf(GL_3D_COLOR, form.draw);
    glFinish();
    EXPECT_EQ(describe(fed), describe(reference));
    EXPECT_EQ(emittedVertices().size(), 0u) << "vertices reached the board in feedback mode";

    // Feedback, then render: the first call draws on the board as the
    // immediate triangle does.
    const std::vector<BoardVertex> got = boardVerticesOf(form.draw);
    ASSERT_EQ(got.size(), drawn.size()) << "the first call back in render mode";
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].mode, drawn[i].mode);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(got[i].position[k], drawn[i].position[k]) << "position " << k;
        EXPECT_EQ(got[i].colour[k], drawn[i].colour[k]) << "colour " << k;
      }
    }

    // Render, then selection: one hit, nothing on the board.
    boardVerticesOf(immediateTriangle);
    clearBoardRecords();
    std::vector<GLuint> records;
    EXPECT_EQ(selectionOf(form.draw, &records), 1);
    glFinish();
    EXPECT_EQ(emittedVertices().size(), 0u) << "vertices reached the board in selection mode";
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], 1u) << "one name on the stack";
    EXPECT_EQ(records[3], 7u) << "the name on the stack";
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  }
}

// Several calls in a row in each mode, the mode switching between them.
TEST_P(ModeSwitch, EveryCallInAModeAgreesWhateverCameBefore) {
  const std::vector<FeedbackItem> reference = feedbackOf(GL_3D_COLOR, immediateTriangle);
  for (const Form &before : forms_) {
    for (const Form &form : forms_) {
      SCOPED_TRACE(std::string(before.name) + " then " + form.name);
      EXPECT_EQ(boardVerticesOf(before.draw).size(), 3u);
      EXPECT_EQ(describe(feedbackOf(GL_3D_COLOR, [&] {
                  form.draw();
                  form.draw();
                })),
                describe(reference) + describe(reference));
      EXPECT_EQ(boardVerticesOf([&] {
                  form.draw();
                  form.draw();
                }).size(),
                6u);
      EXPECT_EQ(selectionOf(form.draw), 1);
    }
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(ModeSwitch);

} // namespace
