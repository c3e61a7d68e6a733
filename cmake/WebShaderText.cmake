# The browser's variant of one shader text: cmake -DINPUT=... -DOUTPUT=...
# -P WebShaderText.cmake. WebGL takes GLSL ES 1.00, which the desktop texts
# already are but for one thing: a loop's bound must be a constant. So a
# loop bounded by an expression, written as the radial glow's is,
#   for (int i = 0; float(i) < EXPR; i++) {
# becomes
#   for (int i = 0; i < 64; i++) { if (float(i) >= EXPR) break;
# which runs the same steps for every bound up to 64 (the radial glow's is
# 16). The rest of the text, and every other text, is copied byte for byte.
# (WebGL also wants a float precision in fragment shaders; emscripten's GL
# emulation puts `precision highp float;` in front of a text that names
# none.)
file(READ ${INPUT} text)
string(REGEX REPLACE
  "for \\(int ([A-Za-z_][A-Za-z0-9_]*) = 0; float\\([A-Za-z_][A-Za-z0-9_]*\\) < ([^;]+); [A-Za-z_][A-Za-z0-9_]*\\+\\+\\) {"
  "for (int \\1 = 0; \\1 < 64; \\1++) { if (float(\\1) >= \\2) break;"
  text "${text}")
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
