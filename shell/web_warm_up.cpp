// The browser build draws no warm-up. WebGL has neither GL's attribute
// stacks, which the warm-up saves the state on, nor one compiler to warm:
// the browser compiles each program for its own GPU process when linking,
// and what remains to pay at a scene's first frame differs from browser to
// browser. So the pipeline's last start-up step does nothing here.
#include "gl/warm_up.h"

void warmUpPipeline() {}
