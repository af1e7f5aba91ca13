// Stand-ins of the interchange formats: the parts of readers and writers not built yet. Each does
// the least its callers need and is deleted by the work that builds the real thing.
