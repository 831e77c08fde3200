// Moves the window when the page's drag region is pressed: a single press
// starts dragging, a double press toggles maximising.
(() => {
  'use strict';
  const ATTRIBUTE = 'data-velto-drag-region';
  const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const CLICKABLE_ROLES = new Set([
    'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option',
  ]);

  const clickable = (element) =>
    CLICKABLE_TAGS.has(element.tagName) ||
    element.isContentEditable ||
    (element.hasAttribute('tabindex') && element.getAttribute('tabindex') !== '-1') ||
    CLICKABLE_ROLES.has(element.getAttribute('role'));

  // Whether a press on `target` should move the window.
  const dragsWindow = (target) => {
    for (let element = target; element && element !== document; element = element.parentNode) {
      if (element.nodeType !== Node.ELEMENT_NODE) continue;
      if (element.hasAttribute(ATTRIBUTE)) {
        const value = element.getAttribute(ATTRIBUTE);
        if (value === 'false') return false;
        if (value === 'deep') return true;
        return element === target && (value === '' || value === 'true');
      }
      if (clickable(element)) return false;
    }
    return false;
  };

  // Capturing at the window, so the press is taken before the page sees it.
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!dragsWindow(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const appWindow = window.__VELTO_SHELL__.appWindow;
    (event.detail === 2 ? appWindow.toggleMaximize() : appWindow.startDragging()).catch(() => {});
  }, true);
})();
