// The page's policy lets styles in only from the server's files or marked with
// the nonce its answer carries. The terminal makes its styles as it runs, in
// style elements of its own: each style element made on this page gets the
// nonce of this answer, which the page's own script tag carries. Loaded first.
'use strict';
(() => {
  const nonce = document.currentScript.nonce;
  const create = Document.prototype.createElement;
  Document.prototype.createElement = function createElement(name, options) {
    const element = create.call(this, name, options);
    if (String(name).toLowerCase() === 'style') element.nonce = nonce;
    return element;
  };
})();
