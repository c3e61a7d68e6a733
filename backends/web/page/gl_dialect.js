// The desktop GL that the show speaks, translated where WebGL 2 speaks
// differently. Emscripten's GL emulation turns the fixed-function calls into
// WebGL calls; the few values that reach WebGL unchanged but mean nothing
// there are translated here, on the context itself, so that the show's own
// code keeps its desktop values:
// - the colour format GL_BGRA of a target's empty level 0 becomes GL_RGBA
//   (no pixels are uploaded, so nothing is reordered);
// - the depth format GL_DEPTH_COMPONENT becomes GL_DEPTH_COMPONENT16 (the
//   show never tests depth);
// - the wrap mode GL_CLAMP becomes GL_CLAMP_TO_EDGE (the pictures are drawn
//   with coordinates inside 0..1, where the two differ only at the border);
// - GL_GENERATE_MIPMAP, which asks the driver to make the mipmaps during the
//   upload, makes them right after each upload of level 0 instead;
// - hints other than the mipmap hint (the fog hint), which WebGL lacks, are
//   dropped: a hint changes no result.
// And one repair of the emulation itself: it copies separate client arrays
// into its own vertex buffer only when an array's pointer changed, but the
// show rewrites an array between draws (each glyph's texture coordinates),
// so every draw copies them again (GL_UNSAFE_OPTS=0 is not enough).
// Called once, on the new context, by backends/web/web_window.cpp.
Module.adaptGlToWebGl = function (gl) {
  const GL_BGRA = 0x80e1, GL_DEPTH_COMPONENT = 0x1902, GL_CLAMP = 0x2900;
  const GL_GENERATE_MIPMAP = 0x8191;
  const mipmapped = new WeakSet();  // textures that asked for mipmaps
  const boundTexture = () => gl.getParameter(gl.TEXTURE_BINDING_2D);

  const texImage2D = gl.texImage2D.bind(gl);
  gl.texImage2D = function (...args) {
    if (args.length >= 9 && args[6] === GL_BGRA) args[6] = gl.RGBA;
    texImage2D(...args);
    const texture = boundTexture();
    if (args[1] === 0 && texture && mipmapped.has(texture)) gl.generateMipmap(args[0]);
  };

  const texParameteri = gl.texParameteri.bind(gl);
  gl.texParameteri = function (target, name, value) {
    if (name === GL_GENERATE_MIPMAP) {
      const texture = boundTexture();
      if (texture && value) mipmapped.add(texture);
      else if (texture) mipmapped.delete(texture);
      return;
    }
    if ((name === gl.TEXTURE_WRAP_S || name === gl.TEXTURE_WRAP_T) && value === GL_CLAMP) value = gl.CLAMP_TO_EDGE;
    texParameteri(target, name, value);
  };

  const renderbufferStorage = gl.renderbufferStorage.bind(gl);
  gl.renderbufferStorage = function (target, format, width, height) {
    renderbufferStorage(target, format === GL_DEPTH_COMPONENT ? gl.DEPTH_COMPONENT16 : format, width, height);
  };

  // The copy also moves each array's pointer onto the copy, so the
  // client's own pointer is kept aside and put back before every copy.
  const setClientAttribute = GLImmediate.setClientAttribute;
  GLImmediate.setClientAttribute = function (name, size, type, stride, pointer) {
    setClientAttribute.call(GLImmediate, name, size, type, stride, pointer);
    GLImmediate.clientAttributes[name].clientPointer = pointer;
  };
  const prepareClientAttributes = GLImmediate.prepareClientAttributes;
  GLImmediate.prepareClientAttributes = function (count, beginEnd) {
    for (const attribute of GLImmediate.clientAttributes) {
      if (attribute && attribute.clientPointer !== undefined) attribute.pointer = attribute.clientPointer;
    }
    GLImmediate.modifiedClientAttributes = true;
    return prepareClientAttributes.call(GLImmediate, count, beginEnd);
  };

  const hint = gl.hint.bind(gl);
  gl.hint = function (target, mode) {
    if (target === gl.GENERATE_MIPMAP_HINT) hint(target, mode);
  };
};
