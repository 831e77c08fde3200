// Marks that the page's own scripts run under the policy.
window.starRan = true;
